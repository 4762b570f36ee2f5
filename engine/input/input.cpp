#include "engine/input/input.h"

#include <algorithm>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/portable_math.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/input/drag_translate.h"
#include "engine/input/finger_tracker.h"
#include "engine/render/camera.h"

namespace md {

namespace {

class InputModule final : public EngineModule {
 public:
  static InputModule& Get() {
    static InputModule m;
    Engine* e = Engine::current();
    if (e && (e != m.engine_ || e->frameCount() < m.lastFrame_)) {
      // A new engine (a new run or a test) starts from nothing.
      m.ResetState();
      m.engine_ = e;
    }
    if (e) e->AddModule(&m);
    return m;
  }

  void BeginFrame() override {
    lastFrame_ = engine_ ? engine_->frameCount() : 0;
    down_ = up_ = false;
    const glm::vec2 before = pos_;
    if (source_) {
      queue_.clear();
      source_(lastFrame_, queue_);
    }
    if (tap_) tap_(lastFrame_, queue_);
    for (const PointerEvent& ev : queue_) {
      pos_ = ev.pos;
      if (ev.kind == PointerEvent::kDown && !held_) {
        held_ = true;
        down_ = true;
        overUi_ = uiTest_ ? uiTest_(ev.pos) : false;
      } else if (ev.kind == PointerEvent::kUp && held_) {
        held_ = false;
        up_ = true;
      }
    }
    queue_.clear();
    delta_ = down_ ? glm::vec2(0) : pos_ - before;
    for (FingerTracker* f : trackers_) f->Refresh();
  }

  void ResetState() {
    queue_.clear();
    down_ = up_ = held_ = overUi_ = false;
    pos_ = delta_ = glm::vec2(0);
    trackers_.clear();
    lastFrame_ = 0;
  }

  std::vector<PointerEvent> queue_;
  bool down_ = false, up_ = false, held_ = false, overUi_ = false;
  glm::vec2 pos_{0.f}, delta_{0.f};
  std::function<bool(const glm::vec2&)> uiTest_;
  Input::Tap tap_;
  Input::Source source_;
  std::vector<FingerTracker*> trackers_;
  Engine* engine_ = nullptr;
  int64_t lastFrame_ = 0;
};

}  // namespace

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
glm::vec2 Input::pointerDelta() {
  return InputModule::Get().delta_;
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

// ---------------------------------------------------------------------------

void FingerTracker::Refresh() {
  const bool pressed = Input::GetPointer() || Input::GetPointerDown();
  isFinger = pressed && !(ignoreStartedOverGui && Input::pressStartedOverUi());
}

void FingerTracker::OnEnable() {
  auto& list = InputModule::Get().trackers_;
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
  Refresh();
}

void FingerTracker::OnDisable() {
  auto& list = InputModule::Get().trackers_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  isFinger = false;
}

MD_REGISTER(FingerTracker) {
  t.Field("ignoreStartedOverGui", &FingerTracker::ignoreStartedOverGui);
}

// ---------------------------------------------------------------------------

void DragTranslate::OnEnable() {
  Input::Attach();
  remaining_ = glm::vec3(0);
  last_ = Input::pointerPosition();
}

void DragTranslate::Update() {
  const glm::vec2 pos = Input::pointerPosition();
  const bool accepted = !(ignoreStartedOverGui && Input::pressStartedOverUi());
  if (Input::GetPointer() && accepted && !Input::GetPointerDown()) {
    const glm::vec2 d = pos - last_;
    Camera* cam = camera ? camera : Camera::main();
    if (cam && (d.x != 0 || d.y != 0)) {
      // The finger's movement on the plane through the object facing the camera.
      const glm::vec3 sp = cam->WorldToScreenPoint(transform().position());
      const glm::vec3 a = cam->ScreenToWorldPoint(sp);
      const glm::vec3 b = cam->ScreenToWorldPoint(glm::vec3(glm::vec2(sp) + d, sp.z));
      AddWorldDelta(b - a);
    }
  }
  last_ = pos;
  Step(Time::deltaTime());
}

void DragTranslate::Step(float dt) {
  const float f = damping < 0 ? 1.f : 1.f - pmath::Exp(-damping * dt);
  const glm::vec3 step = remaining_ * f;
  remaining_ -= step;
  if (step == glm::vec3(0)) return;
  const glm::vec3 next = transform().position() + step;
  if (useLimit && !(next.x > -limit && next.x < limit)) return;  // refused: dropped
  transform().SetPosition(next);
}

MD_REGISTER(DragTranslate) {
  t.Field("camera", &DragTranslate::camera);
  t.Field("damping", &DragTranslate::damping);
  t.Field("axes", &DragTranslate::axes);
  t.Field("useLimit", &DragTranslate::useLimit);
  t.Field("limit", &DragTranslate::limit);
  t.Field("ignoreStartedOverGui", &DragTranslate::ignoreStartedOverGui);
}

}  // namespace md
