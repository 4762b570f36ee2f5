#pragma once
// A flash of the ranking panel: each time it is shown its image grows and
// fades out; hidden, it is opaque white at scale 1 again, ready for the next.
#include <array>

#include "engine/core/color.h"
#include "engine/core/component.h"

namespace md {

class Image;

class RankingEffect : public Component {
 public:
  Image* myImage = nullptr;
  std::array<Color, 2> effectCol = {Color(1, 1, 1, 1), Color(1, 1, 1, 0)};  // resting, faded
  glm::vec3 effectScale{2.5f, 5.f, 2.5f};

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace md
