/*
 * Starts the animation chosen by myType at each enabling, as a tween held in twTemp, as a
 * coroutine, or as both for the lesson's hand. Awake records the resting pose for the types that
 * UsesRect names, and their coroutines go back to it round by round. OnDisable stops the routines
 * and the held tween first and only then puts back a pose or colour, so that neither can write
 * over it.
 */
#include "game/tutorial/other_tweens.h"

#include <memory>

#include "engine/core/portable_math.h"
#include "engine/core/registry.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace md {

bool OtherTweens::UsesRect() const {
  return myType == Type::FirstTutoHand || myType == Type::TutoHandTrail ||
         myType == Type::NewSkin || myType == Type::NewSkinHand;
}

void OtherTweens::Awake() {
  if (!UsesRect()) return;
  myRect = gameObject()->GetComponent<RectTransform>();
  startPos = transform().localPosition();
  startRot = transform().localRotation();
}

// The element's colour: its UI graphic, or the tint of its mesh in the scene.
void OtherTweens::SetColour(const Color& c) {
  if (auto* g = gameObject()->GetComponent<Graphic>())
    g->SetColor(c);
  else if (auto* mr = gameObject()->GetComponent<MeshRenderer>())
    mr->tint = c;
}

void OtherTweens::OnEnable() {
  Transform& t = transform();
  switch (myType) {
    case Type::TutorialHand:
      twTemp = tw::LocalRotate(t, glm::vec3(0, 0, 30), duration)
                   .SetEase(ease)
                   .SetLoops(-1, LoopType::Yoyo)
                   .SetRealTime(true);
      // The colour runs as a routine beside the rocking tween, so OnDisable needs both
      // StopAllRoutines and Kill to end this type.
      StartRoutine("TutoHandColorChange", TutoHandColorChange());
      break;
    case Type::TutorialText:
      twTemp =
          tw::Scale(t, 1.1f, duration).SetEase(ease).SetLoops(-1, LoopType::Yoyo).SetRealTime(true);
      break;
    case Type::FirstTutoHand:
      StartRoutine("FirstTutorialTween", FirstTutorialTween());
      break;
    case Type::TutoHandTrail:
      StartRoutine("FirstTutorialTrail", FirstTutorialTrail());
      break;
    case Type::WindArea: {
      // Read at each enabling because Awake returns early for this type; OnDisable turns the
      // marker back to it.
      startRot = t.localRotation();
      // 180 degrees every half second about the local up axis, adding up.
      Transform* tp = &t;
      // Each step is worked out from this fixed rotation and not from the current one, so the
      // angle is absolute: after one second it is 360 and the marker faces its start again.
      const glm::quat base = startRot;
      // The angle from `base` starts at 0 (read once) and adds up loop by loop.
      twTemp = tw::To([] { return 0.f; },
                      [tp, base](float a) {
                        tp->SetLocalRotation(base *
                                             pmath::AngleAxis(glm::radians(a), glm::vec3(0, 1, 0)));
                      },
                      180.f, 0.5f, life(), tp)
                   .SetEase(Ease::Linear)
                   .SetLoops(-1, LoopType::Incremental);
      break;
    }
    case Type::NextCupGuide: {
      auto* g = gameObject()->GetComponent<Graphic>();
      auto* mr = gameObject()->GetComponent<MeshRenderer>();
      // With neither a graphic nor a mesh there is no colour to read, and the getter below would
      // go through a null mr.
      if (!g && !mr) break;
      // The getter prefers the graphic just as SetColour does, so both work on the same colour.
      // OnDisable leaves white with alpha 0, which makes the next enabling fade in from
      // transparent.
      twTemp = tw::To([g, mr] { return g ? g->GetColor() : mr->tint; },
                      [this](Color c) { SetColour(c); }, Color(1, 1, 1, 1), 0.5f, life(), this)
                   .SetEase(Ease::OutQuart);
      break;
    }
    case Type::NewSkin:
      twTemp = tw::Scale(t, 1.2f, 0.5f).SetEase(Ease::InSine).SetLoops(-1, LoopType::Yoyo);
      break;
    case Type::NewSkinHand: {
      // Null when Awake found no RectTransform; the hand then stays where it is.
      if (!myRect) break;
      RectTransform* r = myRect;
      twTemp = tw::To([r] { return r->GetAnchoredPosition().x; },
                      [r](float x) {
                        // Only x is animated. y is read afresh at each step, so a change made to
                        // it elsewhere is kept.
                        r->SetAnchoredPosition({x, r->GetAnchoredPosition().y});
                      },
                      -220.f, 0.5f, life(), r)
                   .SetEase(Ease::InSine)
                   .SetLoops(-1, LoopType::Yoyo);
      break;
    }
  }
}

void OtherTweens::OnDisable() {
  StopAllRoutines();
  if (twTemp) twTemp.Kill(false);
  twTemp = {};
  switch (myType) {
    case Type::TutorialHand:
      // A fixed pose, not the one the hand had before: the next rocking starts from here and
      // swings between 15 and 30 degrees about z.
      transform().SetLocalEulerAngles(glm::vec3(0, 0, 15));
      SetColour(kHandBlue);
      break;
    case Type::TutorialText:
      transform().SetLocalScale(glm::vec3(1));
      break;
    case Type::WindArea:
      transform().SetLocalRotation(startRot);
      break;
    case Type::NextCupGuide:
      SetColour(Color::FromBytes(255, 255, 255, 0));
      break;
    case Type::NewSkinHand:
      gameObject()->SetActive(false);
      break;
    // The first-play hand and its trail are not moved back here, since their routines set the
    // start position at the top of each round.
    default:
      break;
  }
}

Routine OtherTweens::TutoHandColorChange() {
  co_await RealSeconds(0.5);
  // Orange comes at 0.5 s, blue at 1.5 s, orange again at 2.5 s, and so on until the routine is
  // stopped.
  for (bool orange = true;; orange = !orange) {
    SetColour(orange ? kHandOrange : kHandBlue);
    co_await RealSeconds(1.0);
  }
}

// With the default waits a round lasts 1.7 s: 1 s of drag, 0.2 s of tap, then half a second at
// rest before the jump back to the start.
Routine OtherTweens::FirstTutorialTween() {
  Transform& t = transform();
  for (;;) {
    t.SetLocalPosition(startPos);
    t.SetLocalRotation(startRot);
    tw::LocalMove(t, t.localPosition() + glm::vec3(400, 0, 0), 1.f).SetEase(Ease::OutSine);
    // This wait, not the end of the move, decides when the tap begins. Below 1 s the tap would
    // start while the drag is still running, from wherever the hand has got to.
    co_await Seconds(wait[0]);
    // The tap: a small lift with a turn of the hand.
    tw::LocalMove(t, t.localPosition() + glm::vec3(0, 100, 0), 0.2f).SetEase(Ease::Linear);
    tw::LocalRotate(t, glm::vec3(0, 0, 30), 0.2f).SetEase(Ease::Linear);
    co_await Seconds(wait[1]);
  }
}

Routine OtherTweens::FirstTutorialTrail() {
  Transform& t = transform();
  for (;;) {
    t.SetLocalPosition(startPos);
    tw::LocalMove(t, startPos + glm::vec3(400, 0, 0), 1.f).SetEase(Ease::OutSine);
    co_await Seconds(wait[0]);
    // The same two waits as in the hand's routine, so the trail keeps step with the hand as long
    // as both elements hold equal values.
    co_await Seconds(wait[1]);
    t.SetLocalPosition(startPos);
    t.SetLocalRotation(startRot);
  }
}

MD_REGISTER(OtherTweens) {
  t.Field("myType", &OtherTweens::myType);
  t.Field("duration", &OtherTweens::duration);
  t.Field("ease", &OtherTweens::ease);
  t.Field("wait", &OtherTweens::wait);
}

}  // namespace md
