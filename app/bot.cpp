#include "app/bot.h"

#include <spdlog/spdlog.h>

#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/balls/ball_move.h"
#include "game/hud/rv_manager.h"
#include "game/hud/store_manager.h"
#include "game/hud/ui_manager.h"
#include "game/tutorial/tutorial_manager.h"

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

bool Bot::UseStoreAndBonus() {
  BallMove* launcher = BallMove::instance;
  UIManager* hud = UIManager::instance;
  StoreManager* store = StoreManager::instance;
  auto shown = [](Object* o) { return o && o->activeInHierarchy(); };

  // The colour lesson holds the game until a tap.
  if (TutorialManager* tuto = TutorialManager::instance; tuto && tuto->colorChangeTuto) {
    const glm::vec2 centre = ToScreen(launcher->transform().position() + glm::vec3(0, -8, 0));
    Input::InjectPointer(true, centre);
    Input::InjectPointer(false, centre);
    return true;
  }

  // The bonus: decided once per clear screen, taken about one time in three
  // while the arrow swings.
  if (shown(hud->rvGetBtn)) {
    if (!bonusDecided_) {
      bonusDecided_ = true;
      bonusTake_ = Random::Int(0, 2) == 0;
      bonusAt_ = Time::time() + Random::Float(0.2f, 1.2f);
    }
    if (bonusTake_ && Time::time() >= bonusAt_) {
      TapButton(hud->rvGetBtn);
      bonusTake_ = false;
      return true;
    }
  } else if (!shown(hud->nextBtn)) {
    bonusDecided_ = false;
  }

  // The store: on the start screen, buy the cheapest skin the balance covers.
  if (!store) return false;
  auto skinButton = [&](int s) { return store->skinBtns[size_t(s)]; };
  if (store_ != Store::kIdle && ++storeFrames_ < 12) return true;  // a person's pause between taps
  storeFrames_ = 0;
  switch (store_) {
    case Store::kIdle: {
      // One visit per stage start, as a person would shop.
      if (storeVisited_ || !launcher->isFirstTouch || !launcher->isMove || !shown(hud->storeBtn))
        return false;
      storeSkin_ = -1;
      for (int s = 1; s < StoreManager::kSkinCount; ++s) {
        if (!store->onSkin[size_t(s)] && hud->GetCoinCnt() >= store->skinCost[size_t(s)] &&
            (storeSkin_ < 0 || store->skinCost[size_t(s)] < store->skinCost[size_t(storeSkin_)])) {
          storeSkin_ = s;
        }
      }
      if (storeSkin_ < 0) return false;
      spdlog::info("bot: buying skin {} for {} coins", storeSkin_,
                   store->skinCost[size_t(storeSkin_)]);
      TapButton(hud->storeBtn);
      store_ = Store::kOpened;
      return true;
    }
    case Store::kOpened:
      if (storeSkin_ >= 3 && store->panelBtns[1]) TapButton(store->panelBtns[1]->gameObject());
      store_ = Store::kTabbed;
      return true;
    case Store::kTabbed:
      if (skinButton(storeSkin_)) TapButton(skinButton(storeSkin_));
      store_ = Store::kOffered;
      return true;
    case Store::kOffered:
      if (shown(store->purchasePanel)) {
        for (int i = 0; i < store->purchasePanel->childCount(); ++i) {
          Object* c = store->purchasePanel->child(i);
          if (c->name == "Confirm") TapButton(c);
        }
      }
      store_ = Store::kBought;
      return true;
    case Store::kBought:
      if (hud->storeSet) {
        for (int i = 0; i < hud->storeSet->childCount(); ++i) {
          if (hud->storeSet->child(i)->name == "Close") TapButton(hud->storeSet->child(i));
        }
      }
      store_ = Store::kIdle;
      storeVisited_ = true;
      return true;
  }
  return false;
}

void Bot::EndFrame() {
  BallMove* launcher = BallMove::instance;
  UIManager* hud = UIManager::instance;
  if (!launcher || !hud) return;
  if (UseStoreAndBonus()) return;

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
        storeVisited_ = false;
      }
      break;
    case State::kReleased:
      if (launcher->isFirstTouch) state_ = State::kWaiting;  // a new stage armed the box
      break;
  }
}

}  // namespace md
