#pragma once
// A wind area: pushes every body inside it sideways towards the middle of the
// course (world x = 0).
#include "engine/core/component.h"

namespace md {

class WindArea : public Component {
 public:
  glm::vec3 forceValue{0.f};

  void OnEnable() override;
  void OnTriggerStay(Collider* other) override;
};

}  // namespace md
