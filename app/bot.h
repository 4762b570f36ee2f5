#pragma once
// The built-in player of --bot: drags the armed box to a spot and lets go,
// and presses the retry and next buttons when they show. Now and then it
// takes the rewarded bonus, it closes the colour lesson with a tap, and on
// the start screen it buys the cheapest skin it can afford and wears it. It plays through the
// same input path as a person: pointer events injected between frames.
#include "engine/core/engine.h"

namespace md {

class Bot final : public EngineModule {
 public:
  void EndFrame() override;

 private:
  enum class State { kWaiting, kDragging, kReleased };
  void Press(glm::vec2 at);
  void TapButton(Object* button);
  // The store, the bonus and the lesson; true when it used this frame.
  bool UseStoreAndBonus();
  enum class Store { kIdle, kOpened, kTabbed, kOffered, kBought };
  State state_ = State::kWaiting;
  int dragFrame_ = 0;
  int dragFrames_ = 0;
  glm::vec2 from_{0}, to_{0};
  double buttonSeenAt_ = -1;
  Store store_ = Store::kIdle;
  int storeSkin_ = -1;
  bool storeVisited_ = false;
  int storeFrames_ = 0;
  bool bonusDecided_ = false;
  bool bonusTake_ = false;
  double bonusAt_ = 0;
};

}  // namespace md
