/*
 * Holds the one pointer state that the static Input calls read. Injected events wait in a queue
 * until BeginFrame applies them in order and then refreshes the finger trackers. The static calls
 * go through Get, which also attaches the module to the current engine.
 */
#include "engine/input/input.h"

#include "engine/input/finger_tracker.h"
#include "engine/input/input_module.h"

namespace md {

InputModule& InputModule::Get() {
  static InputModule m;
  Engine* e = Engine::current();
  // A frame number running backwards shows a new engine that happens to sit at the old one's
  // address.
  if (e && (e != m.engine_ || e->frameCount() < m.lastFrame_)) {
    // A new engine (a new run or a test) starts from nothing.
    m.ResetState();
    m.engine_ = e;
  }
  if (e) e->AddModule(&m);
  return m;
}

void InputModule::BeginFrame() {
  lastFrame_ = engine_ ? engine_->frameCount() : 0;
  down_ = up_ = false;
  if (source_) {
    queue_.clear();
    source_(lastFrame_, queue_);
  }
  if (tap_) tap_(lastFrame_, queue_);
  for (const PointerEvent& ev : queue_) {
    pos_ = ev.pos;
    // A second down while held, or an up while not held, changes only the position. Down and up in
    // one frame leave down_ and up_ set and held_ clear.
    if (ev.kind == PointerEvent::kDown && !held_) {
      held_ = true;
      down_ = true;
      // Tested only at the press, so sliding onto or off the UI does not change the answer.
      overUi_ = uiTest_ ? uiTest_(ev.pos) : false;
    } else if (ev.kind == PointerEvent::kUp && held_) {
      held_ = false;
      up_ = true;
    }
  }
  queue_.clear();
  for (FingerTracker* f : trackers_) f->Refresh();
}

// The UI test, like the tap and the source, survives a reset.
void InputModule::ResetState() {
  queue_.clear();
  down_ = up_ = held_ = overUi_ = false;
  pos_ = glm::vec2(0);
  trackers_.clear();
  lastFrame_ = 0;
}

bool Input::GetPointerDown() {
  return InputModule::Get().down_;
}
bool Input::GetPointerUp() {
  return InputModule::Get().up_;
}
bool Input::GetPointer() {
  return InputModule::Get().held_;
}
glm::vec2 Input::pointerPosition() {
  return InputModule::Get().pos_;
}
bool Input::pressStartedOverUi() {
  return InputModule::Get().overUi_;
}

void Input::InjectPointer(bool down, const glm::vec2& position) {
  InputModule& m = InputModule::Get();
  if (!m.source_) m.queue_.push_back({down ? PointerEvent::kDown : PointerEvent::kUp, position});
}
void Input::InjectMove(const glm::vec2& position) {
  InputModule& m = InputModule::Get();
  if (!m.source_) m.queue_.push_back({PointerEvent::kMove, position});
}
void Input::SetTap(Tap tap) {
  InputModule::Get().tap_ = std::move(tap);
}
void Input::SetSource(Source source) {
  InputModule& m = InputModule::Get();
  m.source_ = std::move(source);
  if (m.source_) m.queue_.clear();
}
void Input::SetUiHitTest(std::function<bool(const glm::vec2&)> test) {
  InputModule::Get().uiTest_ = std::move(test);
}
void Input::Reset() {
  InputModule::Get().ResetState();
}
void Input::Attach() {
  InputModule::Get();
}

}  // namespace md
