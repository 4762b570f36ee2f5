#pragma once
// Names a slot's designs "List 1", "List 2", ... for people reading the scene.
#include "engine/core/component.h"

namespace md {

class StageNameSet : public Component {
 public:
  void Start() override;
};

}  // namespace md
