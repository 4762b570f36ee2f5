/*
 * Emits, moves and ages the particles of one effect. Play sends out the first burst through Emit;
 * Update adds what a loop emits, then advances the particles and drops the dead ones. While
 * enabled, the effect stands in RenderWorld's particle list, from which the renderer reads its
 * particles and asks ParticleWorld, ParticleColor and ParticleSize for their present look.
 * OnLoaded reserves the storage and counts the effect, and the destructor takes that count back.
 */
#include "engine/render/particle_burst.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/render/material.h"
#include "engine/render/render_world.h"
#include "engine/render/texture.h"

namespace md {

void ParticleBurst::Play() {
  emitting_ = true;
  emitTime_ = 0;
  emitCarry_ = 0;
  Emit(count);
  // Live particles from an earlier Play stay; without looping, isPlaying() now rests on the live
  // particles alone.
  if (!looping) emitting_ = false;
}

void ParticleBurst::Stop() {
  emitting_ = false;
}
void ParticleBurst::Clear() {
  particles_.clear();
  emitting_ = false;
}

ParticleBurst::~ParticleBurst() {
  if (loaded_) --RenderWorld::Get().particlesLoaded;
}

// Room for a burst and what a loop emits over a lifetime, so playing the
// effect never grows the buffer; made at load, as the effect may first show
// in the middle of a stage (a stage's clear).
void ParticleBurst::OnLoaded() {
  const float perLife = looping ? rate * std::max(lifetime.x, lifetime.y) : 0.f;
  // The burst counts twice, so a replay fits while the last one still lives: count 24, rate 10 and
  // a longest life of 1 s reserve 48 + 10 + 1 = 59.
  particles_.reserve(size_t(std::max(0, count)) * 2 + size_t(std::ceil(std::max(0.f, perLife))) +
                     1);
  // Awake calls this again, so the flag keeps one effect from being counted twice.
  if (!loaded_) {
    loaded_ = true;
    RenderWorld& rw = RenderWorld::Get();
    RenderWorld::MakeRoom(rw.particles, ++rw.particlesLoaded);
  }
}

void ParticleBurst::Awake() {
  if (shape != "Sphere" && shape != "Hemisphere" && shape != "Cone" && shape != "Circle" &&
      shape != "Box")
    spdlog::warn(
        "{}: ParticleBurst.shape '{}' is not Sphere, Hemisphere, Cone, Circle or Box; using Sphere",
        gameObject()->path(), shape);
  if (blend != "Additive" && blend != "Alpha")
    spdlog::warn("{}: ParticleBurst.blend '{}' is not Additive or Alpha; adding",
                 gameObject()->path(), blend);
  OnLoaded();  // an effect added by code was not there at load
}

void ParticleBurst::OnEnable() {
  RenderWorld::Add(RenderWorld::Get().particles, this);
  if (playOnEnable) Play();
}

void ParticleBurst::OnDisable() {
  RenderWorld::Remove(RenderWorld::Get().particles, this);
  Clear();
}

void ParticleBurst::Emit(int n) {
  // The effects share this stream, so adding, dropping or reordering a draw below changes the
  // later ones too.
  static RandomStream& rng = Random::Stream("effects");
  constexpr float kTwoPi = glm::two_pi<float>();
  const Transform& tr = transform();
  // World-space particles take the object's position and rotation once, here; local ones stay in
  // object space until ParticleWorld transforms them.
  const glm::vec3 origin = worldSpace ? tr.position() : glm::vec3(0);
  const glm::quat rot = worldSpace ? tr.rotation() : glm::quat(1, 0, 0, 0);
  for (int i = 0; i < n; ++i) {
    glm::vec3 dir, off(0);
    if (shape == "Cone") {
      // The square root spreads directions evenly over the cone instead of crowding its axis,
      // local +Y: with angle 25, a Value() of 0.25 gives 12.5 degrees.
      const float a = glm::radians(angle) * std::sqrt(rng.Value()), phi = rng.Float(0, kTwoPi);
      dir = glm::vec3(std::sin(a) * std::cos(phi), std::cos(a), std::sin(a) * std::sin(phi));
      off = glm::vec3(std::cos(phi), 0, std::sin(phi)) * radius * rng.Value();
    } else if (shape == "Circle") {
      const float phi = rng.Float(0, kTwoPi);
      dir = glm::vec3(std::cos(phi), std::sin(phi), 0);
      off = dir * radius;
    } else if (shape == "Box") {
      off = glm::vec3(rng.Float(-0.5f, 0.5f), rng.Float(-0.5f, 0.5f), rng.Float(-0.5f, 0.5f)) *
            boxSize;
      const float z = rng.Float(-1, 1), phi = rng.Float(0, kTwoPi),
                  r = std::sqrt(std::max(0.f, 1 - z * z));
      dir = glm::vec3(r * std::cos(phi), z, r * std::sin(phi));
    } else {
      // An even height and an even turn cover the sphere evenly; the max keeps rounding from
      // putting a negative number under the root.
      const float z = rng.Float(-1, 1), phi = rng.Float(0, kTwoPi),
                  r = std::sqrt(std::max(0.f, 1 - z * z));
      dir = glm::vec3(r * std::cos(phi), z, r * std::sin(phi));
      if (shape == "Hemisphere") dir.y = std::abs(dir.y);
      off = dir * radius * rng.Value();
    }
    Particle p;
    p.pos = origin + rot * off;
    p.vel = rot * dir * rng.Float(speed.x, speed.y);
    p.color0 = Color::Lerp(startColor, startColor2, rng.Value());
    p.age = 0;
    // The floor keeps age / life from dividing by zero.
    p.life = std::max(0.01f, rng.Float(lifetime.x, lifetime.y));
    p.size0 = startSize * rng.Float(0.8f, 1.2f);
    p.rot = rng.Float(0, kTwoPi);
    p.spin = spin == 0 ? 0 : glm::radians(spin) * (rng.Int(0, 1) ? 1.f : -1.f);
    particles_.push_back(p);
  }
}

void ParticleBurst::Update() {
  const float dt = Time::deltaTime();
  if (emitting_ && looping) {
    emitTime_ += dt;
    if (duration > 0 && emitTime_ >= duration) {
      emitting_ = false;
    } else if (rate > 0) {
      // The fraction carries over, so slow rates still emit: rate 10 at dt 0.125 adds 1.25 a
      // frame, giving 1, 1, 1, then 2 particles.
      emitCarry_ += rate * dt;
      const int n = int(emitCarry_);
      emitCarry_ -= float(n);
      if (n > 0) Emit(n);
    }
  }
  // Clamped at 0, so a long frame stops a particle rather than reversing it.
  const float damp = std::max(0.f, 1.f - drag * dt);
  // Survivors move down over the dead in their old order; w never passes i, so nothing unread is
  // overwritten.
  size_t w = 0;
  for (size_t i = 0; i < particles_.size(); ++i) {
    Particle p = particles_[i];
    p.age += dt;
    if (p.age >= p.life) continue;
    p.vel.y -= gravity * dt;
    p.vel *= damp;
    p.pos += p.vel * dt;
    p.rot += p.spin * dt;
    particles_[w++] = p;
  }
  // Shrinking keeps the capacity reserved in OnLoaded.
  particles_.resize(w);
}

glm::vec3 ParticleBurst::ParticleWorld(const Particle& p) const {
  return worldSpace ? p.pos : transform().TransformPoint(p.pos);
}

Color ParticleBurst::ParticleColor(const Particle& p) const {
  const float t = std::clamp(p.age / p.life, 0.f, 1.f);
  // endColor's red, green and blue multiply the particle's own colour, while its alpha is the
  // final one. Halfway from alpha 1 to 0 the squared curve below gives 0.75, not 0.5.
  Color c = Color::Lerp(
      p.color0,
      Color(p.color0.r * endColor.r, p.color0.g * endColor.g, p.color0.b * endColor.b, endColor.a),
      t);
  // Fading late keeps an effect bright for most of its life.
  c.a = p.color0.a + (endColor.a - p.color0.a) * t * t;
  return c;
}

float ParticleBurst::ParticleSize(const Particle& p) const {
  const float t = std::clamp(p.age / p.life, 0.f, 1.f);
  // The end size keeps the particle's random factor: startSize 0.3 with size0 0.36 turns an
  // endSize of 0.1 into 0.12.
  return p.size0 + (endSize * (p.size0 / std::max(1e-6f, startSize)) - p.size0) * t;
}

MD_REGISTER(ParticleBurst) {
  t.Field("count", &ParticleBurst::count);
  t.Field("rate", &ParticleBurst::rate);
  t.Field("looping", &ParticleBurst::looping);
  t.Field("playOnEnable", &ParticleBurst::playOnEnable);
  t.Field("duration", &ParticleBurst::duration);
  t.Field("lifetime", &ParticleBurst::lifetime);
  t.Field("speed", &ParticleBurst::speed);
  t.Field("startSize", &ParticleBurst::startSize);
  t.Field("endSize", &ParticleBurst::endSize);
  t.Field("startColor", &ParticleBurst::startColor);
  t.Field("startColor2", &ParticleBurst::startColor2);
  t.Field("endColor", &ParticleBurst::endColor);
  t.Field("gravity", &ParticleBurst::gravity);
  t.Field("drag", &ParticleBurst::drag);
  t.Field("shape", &ParticleBurst::shape);
  t.Field("radius", &ParticleBurst::radius);
  t.Field("angle", &ParticleBurst::angle);
  t.Field("boxSize", &ParticleBurst::boxSize);
  t.Field("spin", &ParticleBurst::spin);
  t.Field("material", &ParticleBurst::material);
  t.Field("texture", &ParticleBurst::texture);
  t.Field("blend", &ParticleBurst::blend);
  t.Field("worldSpace", &ParticleBurst::worldSpace);
  t.Op("Play", &ParticleBurst::Play);
  t.Op("Stop", &ParticleBurst::Stop);
}

}  // namespace md
