#include "app/bot.h"

#include <spdlog/spdlog.h>

#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/ui/rect_transform.h"
#include "game/balls/ball_move.h"
#include "game/hud/ui_manager.h"

namespace md {

namespace {
glm::vec2 ToScreen(const glm::vec3& world) {
  Camera* cam = Camera::main();
  if (!cam) return {270, 700};
  const glm::vec3 s = cam->WorldToScreenPoint(world);
  return {s.x, s.y};
}
}  // namespace

void Bot::TapButton(Object* button) {
  auto* rt = button->GetComponent<RectTransform>();
  if (!rt) return;
  const glm::vec2 at = rt->ScreenPosition();
  Input::InjectPointer(true, at);
  Input::InjectPointer(false, at);
}

void Bot::EndFrame() {
  BallMove* launcher = BallMove::instance;
  UIManager* hud = UIManager::instance;
  if (!launcher || !hud) return;

  // Stage-end buttons: press them a moment after they show, as a person would.
  Object* button = nullptr;
  if (hud->retryBtn && hud->retryBtn->activeInHierarchy()) button = hud->retryBtn;
  if (hud->nextBtn && hud->nextBtn->activeInHierarchy()) button = hud->nextBtn;
  if (button) {
    if (buttonSeenAt_ < 0) buttonSeenAt_ = Time::time();
    if (Time::time() - buttonSeenAt_ > 0.5) {
      TapButton(button);
      buttonSeenAt_ = -1;
      state_ = State::kWaiting;
    }
    return;
  }
  buttonSeenAt_ = -1;

  switch (state_) {
    case State::kWaiting:
      if (launcher->isFirstTouch && launcher->isMove) {
        // Pick where to drop the box, then drag there over a third of a second.
        const glm::vec3 box = launcher->transform().position();
        const glm::vec3 target(Random::Float(-5.f, 5.f), box.y, box.z);
        from_ = ToScreen(box);
        to_ = ToScreen(target);
        dragFrames_ = 20;
        dragFrame_ = 0;
        Input::InjectPointer(true, from_);
        spdlog::debug("bot: press at {},{} towards {},{}", from_.x, from_.y, to_.x, to_.y);
        state_ = State::kDragging;
      }
      break;
    case State::kDragging:
      ++dragFrame_;
      Input::InjectMove(from_ + (to_ - from_) * (float(dragFrame_) / float(dragFrames_)));
      if (dragFrame_ >= dragFrames_ + 10) {  // hold a little so the smoothing catches up
        Input::InjectPointer(false, to_);
        spdlog::debug("bot: release; box x {:.2f}, dragging {}", launcher->transform().position().x, !launcher->isMove);
        state_ = State::kReleased;
      }
      break;
    case State::kReleased:
      if (launcher->isFirstTouch) state_ = State::kWaiting;  // a new stage armed the box
      break;
  }
}

}  // namespace md
