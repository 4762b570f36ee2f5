#pragma once
// Light: the scene's directional light. The renderer shades with the first
// enabled one; it shines along its object's forward axis.
//
// Scene fields: color, intensity.
#include <glm/glm.hpp>

#include "engine/core/color.h"
#include "engine/core/component.h"

namespace md {

class Light : public Component {
 public:
  // Directional only: the light shines along its object's forward axis.
  Color color = Color(1, 0.96f, 0.9f, 1);
  float intensity = 1.f;

  static Light* main();
  glm::vec3 direction() const;

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace md
