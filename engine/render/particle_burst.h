#pragma once
// ParticleBurst: a small particle effect. It plays when its object becomes
// active (so "switch the effect on" is SetActive(true)) and on Play(): it
// emits `count` particles at once, and while `looping` also `rate` particles
// a second. Particles fly from the object's position in the emitter shape,
// fall by `gravity`, slow by `drag`, shrink from startSize to endSize and
// turn from the start colour (a random mix of startColor and startColor2)
// to endColor over their lifetime (the alpha late, with the square of it). All draws go through
// md::Random, and the simulation runs in headless mode too, so runs stay reproducible.
//
// Scene fields: count, rate, looping, playOnEnable, duration (seconds of
// emission when looping; 0 = until stopped), lifetime [min, max], speed
// [min, max], startSize, endSize, startColor, startColor2, endColor,
// gravity (units/s^2 downwards), drag, shape ("Sphere", "Hemisphere",
// "Cone", "Circle", "Box"), radius, angle (cone, degrees), boxSize,
// spin (degrees/s, random sign), material (default: soft dots of the
// built-in particle material), texture and blend ("Additive" or "Alpha")
// for the built-in material (textures: "softcircle", "spark", "ring",
// "white" for confetti), worldSpace.
//
// Effects are usually prefabs (scenes/prefabs/effects/); place one with
// {"prefab": "prefabs/effects/<name>.json"}.
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/component.h"

namespace md {

class Material;
class Texture;

class ParticleBurst : public Component {
 public:
  int count = 24;
  float rate = 0.f;
  bool looping = false;
  bool playOnEnable = true;
  float duration = 0.f;
  glm::vec2 lifetime{0.6f, 1.0f};
  glm::vec2 speed{2.f, 5.f};
  float startSize = 0.3f;
  float endSize = 0.f;
  Color startColor = Color(1, 1, 1, 1);
  Color startColor2 = Color(1, 1, 1, 1);
  Color endColor = Color(1, 1, 1, 0);
  float gravity = 0.f;
  float drag = 0.f;
  std::string shape = "Sphere";
  float radius = 0.1f;
  float angle = 25.f;
  glm::vec3 boxSize{1, 1, 1};
  float spin = 0.f;
  Material* material = nullptr;
  Texture* texture = nullptr;
  std::string blend = "Additive";
  bool worldSpace = true;

  void Play();
  void Stop();  // no more emission; live particles finish
  void Clear();
  bool isPlaying() const { return emitting_ || !particles_.empty(); }

  struct Particle {
    glm::vec3 pos, vel;
    Color color0;
    float age, life, size0, rot, spin;
  };
  const std::vector<Particle>& particles() const { return particles_; }
  // World position of a particle (local ones follow the object).
  glm::vec3 ParticleWorld(const Particle& p) const;
  Color ParticleColor(const Particle& p) const;
  float ParticleSize(const Particle& p) const;

  ~ParticleBurst() override;
  void OnLoaded() override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  int registryIndex = -1;

 private:
  void Emit(int n);
  std::vector<Particle> particles_;
  bool loaded_ = false;
  bool emitting_ = false;
  float emitTime_ = 0;
  float emitCarry_ = 0;
};

}  // namespace md
