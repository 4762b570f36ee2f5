#pragma once
// TrailRenderer: a ribbon through the recent positions of its object, facing
// the camera, that narrows and fades from the head to the tail. Positions
// older than `time` drop off; a new one is taken when the object has moved
// more than `minVertexDistance`.
//
// Scene fields: time, startWidth, endWidth, startColor, endColor (multiplied
// with the material's "_Color"), minVertexDistance, emitting, material.
#include <array>
#include <glm/glm.hpp>

#include "engine/core/color.h"
#include "engine/core/component.h"

namespace md {

class Material;

class TrailRenderer : public Component {
 public:
  float time = 0.25f;
  float startWidth = 0.2f;
  float endWidth = 0.f;
  Color startColor = Color(1, 1, 1, 1);
  Color endColor = Color(1, 1, 1, 0);
  float minVertexDistance = 0.05f;
  bool emitting = true;
  Material* material = nullptr;

  // Forgets every past position.
  void Clear();
  // Takes the current position if it moved enough; drops old points.
  void Sample(double now);

  // The ring of past positions, oldest first when walked from `first`.
  static constexpr int kCapacity = 32;
  struct Point {
    glm::vec3 pos;
    double time;
  };
  int count() const { return count_; }
  const Point& point(int i) const { return ring_[size_t((first_ + i) % kCapacity)]; }

  void OnEnable() override;
  void OnDisable() override;
  int registryIndex = -1;

 private:
  std::array<Point, kCapacity> ring_{};
  int first_ = 0;
  int count_ = 0;
};

}  // namespace md
