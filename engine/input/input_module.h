#pragma once
// The input module as the input components share it (not for use outside
// engine/input): the frame's pointer state, applied from the queued events
// at the start of each frame, and the finger trackers it then refreshes.
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input.h"

namespace md {

class FingerTracker;

class InputModule final : public EngineModule {
 public:
  // The module, attached to the current engine (a new engine starts it
  // from nothing).
  static InputModule& Get();

  void BeginFrame() override;
  void ResetState();

  std::vector<PointerEvent> queue_;
  bool down_ = false, up_ = false, held_ = false, overUi_ = false;
  glm::vec2 pos_{0.f};
  std::function<bool(const glm::vec2&)> uiTest_;
  Input::Tap tap_;
  Input::Source source_;
  std::vector<FingerTracker*> trackers_;
  Engine* engine_ = nullptr;
  int64_t lastFrame_ = 0;
};

}  // namespace md
