#pragma once
// The primary pointer: the mouse's left button, or the first finger on a
// touch screen. Events arrive between frames (from the window, or injected
// by tests and scripted players in headless mode) and are applied at the start of the
// next frame, so every component of a frame sees the same state: went down
// this frame, went up this frame, held, position. A press and a release in
// one frame report both. Positions are pixels with the origin at the
// bottom-left corner of the screen, y up.
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <vector>

namespace md {

// One event of the primary pointer, as the input state applies it.
struct PointerEvent {
  enum Kind : uint8_t { kDown, kUp, kMove } kind;
  glm::vec2 pos;
};

class Input {
 public:
  static bool GetPointerDown();
  static bool GetPointerUp();
  static bool GetPointer();
  static glm::vec2 pointerPosition();
  // The current (or last) press began over a UI element that takes the
  // pointer; such presses are not fingers for dragging.
  static bool pressStartedOverUi();

  // Events, applied at the start of the next frame in the order given.
  static void InjectPointer(bool down, const glm::vec2& position);
  static void InjectMove(const glm::vec2& position);
  // Whether a screen position is over a UI element that takes the pointer
  // (set by the UI module).
  static void SetUiHitTest(std::function<bool(const glm::vec2&)> test);
  // Recording and replaying a run. Every event a frame applies, from the
  // window or from a scripted player, passes here at the start of the frame:
  //  - a tap sees each frame's events (possibly none) with the frame's number
  //    (Engine::frameCount()), before they are applied;
  //  - a source, while one is set, gives each frame's events instead: injected
  //    events are then dropped, so nothing but the source plays.
  // Both stay set across engines until replaced (nullptr: none).
  using Tap = std::function<void(int64_t frame, const std::vector<PointerEvent>& events)>;
  using Source = std::function<void(int64_t frame, std::vector<PointerEvent>& events)>;
  static void SetTap(Tap tap);
  static void SetSource(Source source);

  // Forgets all state and queued events.
  static void Reset();
  // Registers the input module with the current engine (done by every call
  // above; the UI module calls it so that input runs before it).
  static void Attach();
};

}  // namespace md
