#include "app/bot.h"

#include <spdlog/spdlog.h>

#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/screen.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/balls/ball_controller.h"
#include "game/balls/ball_move.h"
#include "game/balls/ball_pooling_manager.h"
#include "game/balls/ball_state.h"
#include "game/course/calc_brick.h"
#include "game/course/next_cup.h"
#include "game/hud/rv_manager.h"
#include "game/hud/store_manager.h"
#include "game/hud/ui_manager.h"
#include "game/stage/stage_list_controller.h"
#include "game/stage/stage_manager.h"
#include "game/tutorial/tutorial_manager.h"
#include "services/ads/stand_in_screens.h"
#include "services/sdk/overlay.h"

namespace md {

namespace {
glm::vec2 ToScreen(const glm::vec3& world) {
  Camera* cam = Camera::main();
  if (!cam) return {270, 700};
  const glm::vec3 s = cam->WorldToScreenPoint(world);
  return {s.x, s.y};
}

// The pieces of the designs shown now, gates and cups.
template <class T>
void ShownPieces(std::vector<T*>& out) {
  out.clear();
  if (!StageManager::instance) return;
  for (StageListController* slot : StageManager::instance->stageList) {
    if (!slot || !slot->gameObject()->activeInHierarchy()) continue;
    Object* holder = slot->Holder();
    if (!holder || !holder->activeInHierarchy()) continue;
    holder->GetComponentsInChildren<T>(out);
  }
}

constexpr float kGateHalfWidth = 5.f;
constexpr float kLookAhead = 12.f;  // how far above a gate a ball has to be to count
}  // namespace

void Bot::PlayColour() {
  BallController* bc = BallController::instance;
  BallMove* launcher = BallMove::instance;
  if (!bc || !bc->isStart || !bc->isTouch || !launcher) return;
  if (lastTapAt_ >= 0 && Time::time() - lastTapAt_ < 0.25) return;
  static std::vector<CalcBrick*> gates;
  ShownPieces(gates);
  if (gates.empty()) return;
  // The gates' places once per look, not once per ball.
  struct Gate {
    glm::vec3 at;
    int level;
    bool isDefault;
  };
  static std::vector<Gate> places;
  places.clear();
  for (CalcBrick* g : gates)
    places.push_back({g->transform().position(), g->calcLevel, g->isDefault});
  // Each falling ball votes for the colour of the gate it will meet next.
  // The balls in play are the launcher's active children; the pool knows
  // them all, and they share the launcher's matrix (made once per look).
  BallPoolingManager* pool = BallPoolingManager::instance;
  if (!pool) return;
  int wantCurrent = 0, wantOther = 0;
  const bool current = bc->GetBallColor();
  Object* parent = launcher->gameObject();
  const glm::mat4 toWorld = parent->transform().localToWorldMatrix();
  for (BallState* ball : pool->balls()) {
    Object* o = ball->gameObject();
    if (o->parent() != parent || !o->activeInHierarchy() || ball->GetIsGoal()) continue;
    const glm::vec3 p = glm::vec3(toWorld * glm::vec4(o->transform().localPosition(), 1.f));
    const Gate* next = nullptr;
    for (const Gate& g : places) {
      if (g.level != ball->GetCalcLevel()) continue;
      const glm::vec3 gp = g.at;
      if (gp.y >= p.y || p.y - gp.y > kLookAhead || std::abs(gp.x - p.x) > kGateHalfWidth) continue;
      if (!next || gp.y > next->at.y) next = &g;
    }
    if (!next) continue;
    (next->isDefault == current ? wantCurrent : wantOther) += 1;
  }
  // A clear majority only: with the balls split between two colours, switching
  // back and forth would cost both sides.
  if (float(wantOther) > 1.3f * float(wantCurrent)) {
    const glm::vec2 at(Screen::width() * 0.5f, Screen::height() * 0.4f);
    Input::InjectPointer(true, at);
    Input::InjectPointer(false, at);
    lastTapAt_ = Time::time();
    spdlog::debug("bot: colour tap ({} balls want the other colour, {} this one)", wantOther,
                  wantCurrent);
  }
}

bool Bot::PlayCup() {
  if (cupState_ == CupState::kDragging) {
    ++cupFrame_;
    const float f = std::min(1.f, float(cupFrame_) / 20.f);
    Input::InjectMove(cupFrom_ + (cupTo_ - cupFrom_) * f);
    if (cupFrame_ >= 32) {
      Input::InjectPointer(false, cupTo_);
      spdlog::debug("bot: cup released at x {:.2f}", cup_ ? cup_->transform().position().x : 0.f);
      cupState_ = CupState::kIdle;
      cup_ = nullptr;
    }
    return true;
  }
  static std::vector<NextCup*> cups;
  ShownPieces(cups);
  NextCup* full = nullptr;
  for (NextCup* c : cups) {
    if (c->IsWaitingForDrag()) full = c;
  }
  if (!full) {
    cupFullAt_ = -1;
    return false;
  }
  // Look at the full cup a moment first, as a person would.
  if (cupFullAt_ < 0) cupFullAt_ = Time::time();
  if (Time::time() - cupFullAt_ < 0.6) return true;
  const glm::vec3 at = full->transform().position();
  const float side = at.x > 0.5f ? -1.f : 1.f;
  cupFrom_ = ToScreen(at);
  cupTo_ = ToScreen(at + glm::vec3(side * 3.5f, 0, 0));
  Input::InjectPointer(true, cupFrom_);
  cup_ = full;
  cupFrame_ = 0;
  cupState_ = CupState::kDragging;
  cupFullAt_ = -1;
  spdlog::debug("bot: grab the full cup");
  return true;
}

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
      bonusTake_ = Random::Stream("bot").Int(0, 2) == 0;
      bonusAt_ = Time::time() + Random::Stream("bot").Float(0.2f, 1.2f);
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
      // A person looks at a dearer one on the same tab first: the cheapest
      // the balance does not cover.
      lookSkin_ = -1;
      for (int s = storeSkin_ < 3 ? 1 : 3; s < (storeSkin_ < 3 ? 3 : StoreManager::kSkinCount);
           ++s) {
        if (!store->onSkin[size_t(s)] && hud->GetCoinCnt() < store->skinCost[size_t(s)] &&
            (lookSkin_ < 0 || store->skinCost[size_t(s)] < store->skinCost[size_t(lookSkin_)])) {
          lookSkin_ = s;
        }
      }
      spdlog::info("bot: buying skin {} for {} coins", storeSkin_,
                   store->skinCost[size_t(storeSkin_)]);
      TapButton(hud->storeBtn);
      store_ = Store::kOpened;
      return true;
    }
    case Store::kOpened:
      if (storeSkin_ >= 3 && store->panelBtns[1]) TapButton(store->panelBtns[1]->gameObject());
      store_ = Store::kLooked;
      return true;
    case Store::kLooked:
      if (lookSkin_ >= 0 && skinButton(lookSkin_)) TapButton(skinButton(lookSkin_));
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

bool Bot::PassCards() {
  // In a window the ads and the review card wait for the player: an ad is
  // closed once its countdown has run out (so a rewarded one pays), the
  // review is declined. Headless, they close themselves.
  StandInScreens* screens = StandInScreens::instance;
  if (!screens) return false;
  if (Object* decline = screens->ShownReviewDecline()) {
    TapButton(decline);
    return true;
  }
  const sdk::AdCard ad = sdk::StandInOverlay::Ad();
  if (!ad.showing) return false;
  if (ad.secondsLeft <= 0) {
    if (Object* close = screens->ShownAdClose()) TapButton(close);
  }
  return true;
}

void Bot::EndFrame() {
  BallMove* launcher = BallMove::instance;
  UIManager* hud = UIManager::instance;
  if (!launcher || !hud) return;
  if (PassCards()) return;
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
      cupState_ = CupState::kIdle;
      cup_ = nullptr;
    }
    return;
  }
  buttonSeenAt_ = -1;
  if (cupState_ == CupState::kDragging && state_ != State::kReleased) cupState_ = CupState::kIdle;

  switch (state_) {
    case State::kWaiting:
      if (launcher->isFirstTouch && launcher->isMove) {
        // Pick where to drop the box, then drag there over a third of a second.
        const glm::vec3 box = launcher->transform().position();
        const glm::vec3 target(Random::Stream("bot").Float(-5.f, 5.f), box.y, box.z);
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
        spdlog::debug("bot: release; box x {:.2f}, dragging {}", launcher->transform().position().x,
                      !launcher->isMove);
        state_ = State::kReleased;
        storeVisited_ = false;
      }
      break;
    case State::kReleased:
      if (launcher->isFirstTouch) {  // a new stage armed the box
        state_ = State::kWaiting;
        break;
      }
      if (!PlayCup()) PlayColour();
      break;
  }
}

}  // namespace md
