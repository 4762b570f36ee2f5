#pragma once
// The built-in player of --bot: drags the armed box to a spot and lets go,
// and presses the retry and next buttons when they show. It plays through the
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
  State state_ = State::kWaiting;
  int dragFrame_ = 0;
  int dragFrames_ = 0;
  glm::vec2 from_{0}, to_{0};
  double buttonSeenAt_ = -1;
};

}  // namespace md
