#pragma once
// The tutorials' manager: the operations the stage flow and the launcher call.
#include "engine/core/component.h"

namespace md {

class TutorialManager : public Component {
 public:
  static TutorialManager* instance;
  void Awake() override;
  void OnDestroy() override;
  void FirstTutorialOff() { firstTutorialOn = false; }
  bool firstTutorialOn = true;
  // Hints asked for by the course pieces.
  void FirstFailTutorial() {}
  void FirstNextCupTutorial() {}
};

}  // namespace md
