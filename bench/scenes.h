// Benchmark scenes shared by the physics tests and bench_physics: the cup of
// balls, the z-frozen column and the pour. A scene is plain data so the same
// bodies can be built in our world and in the peer engine.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <glm/geometric.hpp>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/physics/world.h"

namespace md::physics::scenes {

inline constexpr float kGravity = -19.62f;
inline constexpr float kStep = 0.02f;
inline constexpr float kBallRadius = 0.5f;
inline constexpr uint8_t kBallLayer = 13;

struct Wall {
  glm::vec3 center;
  glm::vec3 halfExtents;
};

struct Scene {
  std::vector<Wall> walls;
  std::vector<glm::vec3> balls;  // spawn positions, in spawn order
  bool freezeZ = false;
  glm::vec3 innerLo, innerHi;  // a ball centre outside has leaked
  glm::vec3 goalCenter, goalHalfExtents;
  // Pour: balls appear `pourBatch` at a time every `pourEvery` steps, moving
  // down at `pourSpeed`. Zero batch: all are there from the start.
  int pourBatch = 0;
  int pourEvery = 1;
  float pourSpeed = 0.0f;
};

// Deterministic jitter in [-1, 1] from an index: part of the scene's input.
inline float Jitter(uint32_t i) {
  i = (i ^ 61u) ^ (i >> 16);
  i *= 9u;
  i ^= i >> 4;
  i *= 0x27d4eb2du;
  i ^= i >> 15;
  return float(i & 0xffffu) / 32767.5f - 1.0f;
}

// Up to 2000 balls the game's 10 x 6 cup; larger loads get a cup of the same
// shape grown in every direction by the cube root of the load, so the pile is
// taller as well as wider.
inline float CupScale(int n) {
  return n > 2000 ? std::cbrt(float(n) / 2000.0f) : 1.0f;
}

// A cup of inner size 10 x 6 (x, z) times `scale`, with 0.5-thick walls
// `height` high; floor top at y = 0.
inline void AddCup(Scene& s, float height, float scale = 1.0f) {
  const float t = 0.5f, hx = 5.0f * scale, hz = 3.0f * scale;
  s.walls.push_back({{0.0f, -t / 2, 0.0f}, {hx + t, t / 2, hz + t}});
  s.walls.push_back({{-hx - t / 2, height / 2, 0.0f}, {t / 2, height / 2, hz + t}});
  s.walls.push_back({{hx + t / 2, height / 2, 0.0f}, {t / 2, height / 2, hz + t}});
  s.walls.push_back({{0.0f, height / 2, -hz - t / 2}, {hx, height / 2, t / 2}});
  s.walls.push_back({{0.0f, height / 2, hz + t / 2}, {hx, height / 2, t / 2}});
  s.innerLo = {-hx, 0.0f, -hz};
  s.innerHi = {hx, height, hz};
}

// Spawn spots of one loose layer over a cup of `scale`: 9 x 5 for the game's cup.
inline void LayerGrid(float scale, int& nx, int& nz) {
  nx = int(std::floor(10.0f * scale / 1.1f));
  nz = int(std::floor(6.0f * scale / 1.1f));
}

// N balls stacked in loose layers (9 x 5 in the game's cup) over the cup,
// left to fall and settle.
inline Scene Pile(int n) {
  Scene s;
  const float scale = CupScale(n);
  AddCup(s, 60.0f * scale, scale);
  int nx, nz;
  LayerGrid(scale, nx, nz);
  const int perLayer = nx * nz;
  for (int i = 0; i < n; ++i) {
    int layer = i / perLayer, k = i % perLayer;
    float x = -0.55f * float(nx - 1) + 1.1f * float(k % nx) + 0.04f * Jitter(3 * i);
    float z = -0.55f * float(nz - 1) + 1.1f * float(k / nx) + 0.04f * Jitter(3 * i + 1);
    float y = 0.6f + 1.1f * float(layer);
    s.balls.push_back({x, y, z});
  }
  s.goalCenter = {0.0f, 15.0f * scale, 0.0f};
  s.goalHalfExtents = glm::vec3(5.0f, 15.0f, 3.0f) * scale;
  return s;
}

// N balls in one z layer (z frozen) in a channel: a tall column, spawned a
// little looser than hexagonal rows. Up to 2000 balls the channel is 10 wide
// (rows of 10 and 9); larger loads widen it by the square root of the load,
// so the column also grows taller.
inline Scene Column(int n) {
  Scene s;
  const float t = 0.5f, pitch = 0.868f;
  const int wide = n > 2000 ? int(std::round(10.0f * std::sqrt(float(n) / 2000.0f))) : 10;
  const float hx = 0.5f * float(wide);
  const int rows = n / (wide - 1) + 2;
  const float height = pitch * float(rows) + 10.0f;
  s.walls.push_back({{0.0f, -t / 2, 0.0f}, {hx + t, t / 2, 1.0f}});
  s.walls.push_back({{-hx - t / 2, height / 2, 0.0f}, {t / 2, height / 2, 1.0f}});
  s.walls.push_back({{hx + t / 2, height / 2, 0.0f}, {t / 2, height / 2, 1.0f}});
  s.innerLo = {-hx, 0.0f, -0.01f};
  s.innerHi = {hx, height, 0.01f};
  s.freezeZ = true;
  for (int row = 0, i = 0; i < n; ++row) {
    const int across = (row & 1) ? wide - 1 : wide;
    for (int k = 0; k < across && i < n; ++k, ++i) {
      float x = -hx + 0.5f + float(k) + ((row & 1) ? 0.5f : 0.0f) + 0.005f * Jitter(i);
      s.balls.push_back({x * 0.998f, 0.501f + pitch * float(row), 0.0f});
    }
  }
  s.goalCenter = {0.0f, height / 2, 0.0f};
  s.goalHalfExtents = {hx, height / 2, 1.0f};
  return s;
}

// N balls poured into the cup from above: a layer at a time every 6 steps
// (45 in the game's cup).
inline Scene Pour(int n) {
  Scene s;
  const float scale = CupScale(n);
  AddCup(s, 60.0f * scale, scale);
  int nx, nz;
  LayerGrid(scale, nx, nz);
  const int perLayer = nx * nz;
  for (int i = 0; i < n; ++i) {
    int k = i % perLayer;
    float x = -0.55f * float(nx - 1) + 1.1f * float(k % nx) + 0.04f * Jitter(3 * i);
    float z = -0.55f * float(nz - 1) + 1.1f * float(k / nx) + 0.04f * Jitter(3 * i + 1);
    s.balls.push_back({x, 45.0f * scale, z});
  }
  s.pourBatch = perLayer;
  s.pourEvery = 6;
  s.pourSpeed = -10.0f;
  s.goalCenter = {0.0f, 15.0f * scale, 0.0f};
  s.goalHalfExtents = glm::vec3(5.0f, 15.0f, 3.0f) * scale;
  return s;
}

// The scene in our world.
struct OurScene {
  explicit OurScene(const Scene& scene, WorldDef def = WorldDef()) : scene(scene) {
    def.gravity = {0.0f, kGravity, 0.0f};
    world = World(def);
    BodyId ground = world.CreateBody({.type = BodyType::Static});
    for (const Wall& w : scene.walls) {
      ColliderDef box = ColliderDef::Box(w.halfExtents, w.center);
      walls.push_back(world.AddCollider(ground, box));
    }
    BodyId goalBody = world.CreateBody({.type = BodyType::Static, .position = scene.goalCenter});
    ColliderDef g = ColliderDef::Box(scene.goalHalfExtents);
    g.isTrigger = true;
    goal = world.AddCollider(goalBody, g);
    for (size_t i = 0; i < scene.balls.size(); ++i) {
      BodyDef d;
      d.position = scene.balls[i];
      d.constraints = scene.freezeZ ? kFreezePositionZ : kFreezeNone;
      d.enabled = scene.pourBatch == 0;
      BodyId b = world.CreateBody(d);
      ColliderDef c = ColliderDef::Sphere(kBallRadius);
      c.layer = kBallLayer;
      world.AddCollider(b, c);
      balls.push_back(b);
    }
  }

  // One step, with the pour's spawning before it and pose read-back after.
  void Step() {
    if (scene.pourBatch > 0 && steps % scene.pourEvery == 0) {
      for (int k = 0; k < scene.pourBatch && spawned < balls.size(); ++k, ++spawned) {
        world.SetEnabled(balls[spawned], true, scene.balls[spawned], glm::quat(1, 0, 0, 0));
        world.SetLinearVelocity(balls[spawned], {0.0f, scene.pourSpeed, 0.0f});
      }
    }
    world.Step(kStep);
    ++steps;
    for (size_t e = 0; e < world.TriggerEvents().size(); ++e) events++;
    const std::vector<BodyId>& moved = world.DynamicBodies();
    poses.resize(moved.size());
    for (size_t k = 0; k < moved.size(); ++k)
      poses[k] = {world.GetPosition(moved[k]), world.GetRotation(moved[k])};
  }

  std::vector<glm::vec3> Positions() const {
    std::vector<glm::vec3> out;
    for (BodyId b : balls)
      if (world.IsEnabled(b)) out.push_back(world.GetPosition(b));
    return out;
  }

  double KineticEnergyPerBall() const {
    double e = 0.0;
    int n = 0;
    for (BodyId b : balls) {
      if (!world.IsEnabled(b)) continue;
      glm::vec3 v = world.GetLinearVelocity(b), w = world.GetAngularVelocity(b);
      float inertia = 0.4f * world.GetMass(b) * kBallRadius * kBallRadius;
      e += 0.5 * world.GetMass(b) * glm::dot(v, v) + 0.5 * inertia * glm::dot(w, w);
      ++n;
    }
    return n ? e / n : 0.0;
  }

  struct Pose {
    glm::vec3 p;
    glm::quat q;
  };
  Scene scene;
  World world;
  std::vector<BodyId> balls;
  std::vector<ColliderId> walls;  // in the scene's order: the floor first
  ColliderId goal;
  size_t spawned = 0;
  int steps = 0;
  uint64_t events = 0;
  std::vector<Pose> poses;
};

// Positions of every ball, hashed bit for bit (FNV-1a): two runs with the
// same hash ended in the same place.
inline uint64_t PositionHash(const OurScene& s) {
  uint64_t h = 1469598103934665603ull;
  for (const glm::vec3& p : s.Positions()) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&p);
    for (size_t i = 0; i < sizeof p; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  return h;
}

// Deepest overlap between two balls or a ball and a wall.
inline float WorstOverlap(const Scene& s, const std::vector<glm::vec3>& p) {
  float worst = 0.0f;
  std::vector<size_t> order(p.size());
  for (size_t i = 0; i < p.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return p[a].y < p[b].y; });
  const float d = 2.0f * kBallRadius;
  for (size_t i = 0; i < order.size(); ++i) {
    for (size_t j = i + 1; j < order.size(); ++j) {
      const glm::vec3& a = p[order[i]];
      const glm::vec3& b = p[order[j]];
      if (b.y - a.y >= d) break;
      glm::vec3 dd = b - a;
      float dist2 = glm::dot(dd, dd);
      if (dist2 < d * d) worst = std::max(worst, d - std::sqrt(dist2));
    }
  }
  for (const glm::vec3& c : p)
    for (const Wall& w : s.walls) {
      glm::vec3 q = glm::clamp(c, w.center - w.halfExtents, w.center + w.halfExtents);
      float dist = glm::length(c - q);
      if (q == c) dist = -1.0f;  // centre inside a wall: counted as leaked too
      worst = std::max(worst, kBallRadius - dist);
    }
  return worst;
}

inline int Leaked(const Scene& s, const std::vector<glm::vec3>& p) {
  int n = 0;
  for (const glm::vec3& c : p)
    if (c.x < s.innerLo.x || c.x > s.innerHi.x || c.y < s.innerLo.y || c.y > s.innerHi.y ||
        c.z < s.innerLo.z - 1e-3f || c.z > s.innerHi.z + 1e-3f)
      ++n;
  return n;
}

}  // namespace md::physics::scenes
