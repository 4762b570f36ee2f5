#pragma once
// Gives each stage from level 3 on one of three background schemes: the
// camera's background, the fog and the background blocks' colours.
#include <array>

#include "engine/core/color.h"
#include "engine/core/component.h"

namespace md {

class Material;
class Camera;

class BGColorManager : public Component {
 public:
  std::array<Color, 3> camFogColor{};
  std::array<Color, 3> cubeColor{};
  std::array<Color, 3> cubeEmissionColor{};
  Material* cubeMat = nullptr;
  Camera* mainCam = nullptr;

  void Start() override;
  void OnDisable() override;
  void BGColorSetting();
};

}  // namespace md
