#pragma once
// The small animations of the hints and a few other elements, chosen by
// type: the lesson's rocking hand and pulsing text (in real time, so they
// move while the lesson holds the game still), the first-play hand and its
// trail, a wind area's spinning marker, the transfer-cup guide fading in, the
// new-skin badge and its pointing hand. Each runs while its element is
// enabled and is undone when it is disabled.
#include <array>

#include "engine/core/component.h"
#include "engine/tween/tween.h"

namespace md {

class RectTransform;

class OtherTweens : public Component {
 public:
  enum class Type : int32_t {
    TutorialHand = 0,
    TutorialText = 1,
    FirstTutoHand = 2,
    TutoHandTrail = 3,
    WindArea = 4,
    NextCupGuide = 5,
    NewSkin = 6,
    NewSkinHand = 7,
  };

  Type myType = Type::TutorialHand;
  float duration = 1.f;
  Ease ease = Ease::Linear;
  std::array<float, 2> wait{1.f, 0.7f};  // game time: the hand's drag, then its tap
  RectTransform* myRect = nullptr;
  TweenRef twTemp;
  glm::vec3 startPos{0.f};
  glm::quat startRot{1, 0, 0, 0};

  static constexpr Color kHandBlue = Color::FromBytes(76, 91, 255, 255);
  static constexpr Color kHandOrange = Color::FromBytes(250, 134, 41, 255);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  bool UsesRect() const;
  void SetColour(const Color& c);
  Routine TutoHandColorChange();
  Routine FirstTutorialTween();
  Routine FirstTutorialTrail();
};

}  // namespace md
