#pragma once
// One segment slot: children 0 and 1 are fixed parts, children from 2 on are
// the slot's designs; the design for level n (up to 20) is child n + 2.
#include "engine/core/component.h"

namespace md {

class StageListController : public Component {
 public:
  int currentLevel = 0;  // child index of the design shown; 0 = none yet
  bool isLast = false;

  void Start() override;
  void StageSetting(int _level);
  void LastBrick();
  void OffOtherStage();
  void ResetListController() { isLast = false; }

  // The piece holder (first child) of the design now shown.
  Object* Holder() const;
};

}  // namespace md
