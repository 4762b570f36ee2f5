#pragma once
// The tutorials: the first-play hint (how to drag the box), shown at every
// stage start and hidden at the first touch, and the colour lesson, which
// stops game time and waits for a tap after 0.7 s of real time. The lesson of
// the gates is offered once per installation, at stage levels 0 and 1 only;
// "FirstFail" = 2 marks it spent. The lesson shows the switch its tap makes:
// from the gate colour of the balls' state now to the other one.
#include "engine/core/component.h"

namespace md {

class Image;

class TutorialManager : public Component {
 public:
  static TutorialManager* instance;

  Object* firstTutoSet = nullptr;
  Object* colorTutoSet = nullptr;
  Image* colorFrom = nullptr;    // in the lesson: the balls' colour now
  Image* colorTo = nullptr;      // and the colour the tap gives them
  bool colorChangeTuto = false;  // the lesson is up and takes the closing tap
  bool isFirstFail = false;      // the lesson of the gates is spent or withdrawn

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  void ResetTutorial();
  void FirstTutorialOff();
  void FirstNextCupTutorial();
  void FirstFailTutorial();
  void ColorChangeTutorial();

 private:
  void SpendFirstFail();
  void ShowColorChange();
  Routine ColorTutoDelay();
};

}  // namespace md
