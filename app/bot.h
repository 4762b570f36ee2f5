#pragma once
// The built-in player of --bot: drags the armed box to a spot and lets go,
// takes the rewarded bonus now and then, closes the colour lesson with a tap,
// buys the cheapest skin it can afford on the start screen and wears it
// (having first tapped the next dearer one, which the store refuses),
// taps to switch the balls' colour when the gates below the leading balls
// want the other one, drags a full transfer cup aside and lets it pour, and
// presses the retry and next buttons when they show. It plays through the
// same input path as a person: pointer events injected between frames.
#include "engine/core/engine.h"

namespace md {

class NextCup;

class Bot final : public EngineModule {
 public:
  void EndFrame() override;

 private:
  enum class State { kWaiting, kDragging, kReleased };
  enum class CupState { kIdle, kDragging };
  void TapButton(Object* button);
  // Taps when the balls about to meet a gate mostly meet one of the other colour.
  void PlayColour();
  // Grabs a full cup and drags it aside; true while the cup has the pointer.
  bool PlayCup();
  // Gets past the ad and review cards a window shows; true while one is up.
  bool PassCards();
  // The store, the bonus and the lesson; true when it used this frame.
  bool UseStoreAndBonus();
  enum class Store { kIdle, kOpened, kLooked, kTabbed, kOffered, kBought };
  State state_ = State::kWaiting;
  int dragFrame_ = 0;
  int dragFrames_ = 0;
  glm::vec2 from_{0}, to_{0};
  double buttonSeenAt_ = -1;
  double lastTapAt_ = -1;
  CupState cupState_ = CupState::kIdle;
  NextCup* cup_ = nullptr;
  double cupFullAt_ = -1;
  int cupFrame_ = 0;
  glm::vec2 cupFrom_{0}, cupTo_{0};
  Store store_ = Store::kIdle;
  int storeSkin_ = -1;
  int lookSkin_ = -1;  // a skin beyond the balance, tapped on the way
  bool storeVisited_ = false;
  int storeFrames_ = 0;
  bool bonusDecided_ = false;
  bool bonusTake_ = false;
  double bonusAt_ = 0;
};

}  // namespace md
