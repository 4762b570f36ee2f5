#include "app/bot.h"

#include <spdlog/spdlog.h>

#include "engine/core/manager.h"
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
  const StageManager* stage = Find<StageManager>();
  if (!stage) return;
  for (StageListController* slot : stage->stageList) {
    if (!slot || !slot->gameObject()->activeInHierarchy()) continue;
    Object* holder = slot->Holder();
    if (!holder || !holder->activeInHierarchy()) continue;
    holder->GetComponentsInChildren<T>(out);
  }
}

constexpr float kGateHalfWidth = 5.f;
constexpr float kLookAhead = 12.f;  // how far above a gate a ball has to be to count

// Game time has reached `at` (times are sums of frame lengths).
bool Reached(double at) {
  return Time::time() + 1e-9 >= at;
}

bool Shown(Object* o) {
  return o && o->activeInHierarchy();
}
}  // namespace

double Bot::Reaction() {
  if (!human()) return 0;
  return double(kReactionSeconds + Random::Stream("bot").Float(-kReactionSpread, kReactionSpread));
}

float Bot::DragEnd(float x) {
  return human() ? x + Random::Stream("bot").Float(-kAimSpread, kAimSpread) : x;
}

bool Bot::WantsColourTap(const BallController& bc, const BallMove& launcher) const {
  static std::vector<CalcBrick*> gates;
  ShownPieces(gates);
  if (gates.empty()) return false;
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
  const BallPoolingManager* pool = Find<BallPoolingManager>();
  if (!pool) return false;
  int wantCurrent = 0, wantOther = 0;
  const bool current = bc.GetBallColor();
  Object* parent = launcher.gameObject();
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
  const bool want = float(wantOther) > 1.3f * float(wantCurrent);
  if (want)
    spdlog::debug("bot: colour tap wanted ({} balls want the other colour, {} this one)", wantOther,
                  wantCurrent);
  return want;
}

void Bot::PlayColour(const BallMove& launcher) {
  const BallController* bc = Find<BallController>();
  if (!bc || !bc->isStart) return;
  if (tapAt_ < 0) {
    if (!bc->isTouch || (lastTapAt_ >= 0 && !Reached(lastTapAt_ + kTapGapSeconds)) ||
        !WantsColourTap(*bc, launcher))
      return;
    tapAt_ = Time::time() + Reaction();
  }
  // A tap decided a reaction time ago comes now, whatever the balls did since.
  if (!Reached(tapAt_)) return;
  tapAt_ = -1;
  const glm::vec2 at(Screen::width() * 0.5f, Screen::height() * 0.4f);
  Input::InjectPointer(true, at);
  Input::InjectPointer(false, at);
  lastTapAt_ = Time::time();
}

bool Bot::PlayCup() {
  if (cupState_ == CupState::kDragging) {
    const double t = Time::time() - cupAt_;
    const float f = float(std::min(1.0, t / kCupDragSeconds));
    Input::InjectMove(cupFrom_ + (cupTo_ - cupFrom_) * f);
    if (Reached(cupAt_ + kCupDragSeconds + kCupHoldSeconds)) {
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
    cupState_ = CupState::kIdle;
    return false;
  }
  // Look at the full cup a moment first, as a person would (the human: its
  // reaction time).
  if (cupState_ == CupState::kIdle) {
    cupState_ = CupState::kSeen;
    cupAt_ = Time::time() + (human() ? Reaction() : kCupLookSeconds);
  }
  if (!Reached(cupAt_)) return true;
  const glm::vec3 at = full->transform().position();
  const float side = at.x > 0.5f ? -1.f : 1.f;
  cupFrom_ = ToScreen(at);
  cupTo_ = ToScreen(glm::vec3(DragEnd(at.x + side * kCupDragUnits), at.y, at.z));
  Input::InjectPointer(true, cupFrom_);
  cup_ = full;
  cupAt_ = Time::time();
  cupState_ = CupState::kDragging;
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

bool Bot::UseStoreAndBonus(const BallMove& launcher, const UIManager& hud) {
  const StoreManager* store = Find<StoreManager>();

  // The colour lesson holds the game (game time stands still) until a tap:
  // the human's reaction runs in real time.
  if (const TutorialManager* tuto = Find<TutorialManager>(); tuto && tuto->colorChangeTuto) {
    if (lessonTapAt_ < 0) lessonTapAt_ = Time::realTime() + Reaction();
    if (Time::realTime() + 1e-9 < lessonTapAt_) return true;
    lessonTapAt_ = -1;
    const glm::vec2 centre = ToScreen(launcher.transform().position() + glm::vec3(0, -8, 0));
    Input::InjectPointer(true, centre);
    Input::InjectPointer(false, centre);
    return true;
  }
  lessonTapAt_ = -1;

  // The bonus: decided once per clear screen, taken about one time in three
  // while the arrow swings.
  if (Shown(hud.rvGetBtn)) {
    if (!bonusDecided_) {
      bonusDecided_ = true;
      bonusTake_ = Random::Stream("bot").Int(0, 2) == 0;
      bonusAt_ = Time::time() + Random::Stream("bot").Float(0.2f, 1.2f);
    }
    if (bonusTake_ && Reached(bonusAt_)) {
      TapButton(hud.rvGetBtn);
      bonusTake_ = false;
      return true;
    }
  } else if (!Shown(hud.nextBtn)) {
    bonusDecided_ = false;
  }

  // The store: on the start screen, buy the cheapest skin the balance covers.
  if (!store) return false;
  auto skinButton = [&](int s) { return store->skinBtns[size_t(s)]; };
  if (store_ != Store::kIdle && !Reached(storeNextAt_)) return true;  // a person's pause
  storeNextAt_ = Time::time() + kStoreTapSeconds;
  switch (store_) {
    case Store::kIdle: {
      // One visit per stage start, as a person would shop.
      if (storeVisited_ || !launcher.isFirstTouch || !launcher.isMove || !Shown(hud.storeBtn))
        return false;
      storeSkin_ = -1;
      for (int s = 1; s < StoreManager::kSkinCount; ++s) {
        if (!store->onSkin[size_t(s)] && hud.GetCoinCnt() >= store->skinCost[size_t(s)] &&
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
        if (!store->onSkin[size_t(s)] && hud.GetCoinCnt() < store->skinCost[size_t(s)] &&
            (lookSkin_ < 0 || store->skinCost[size_t(s)] < store->skinCost[size_t(lookSkin_)])) {
          lookSkin_ = s;
        }
      }
      spdlog::info("bot: buying skin {} for {} coins", storeSkin_,
                   store->skinCost[size_t(storeSkin_)]);
      TapButton(hud.storeBtn);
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
      if (Shown(store->purchasePanel)) {
        for (int i = 0; i < store->purchasePanel->childCount(); ++i) {
          Object* c = store->purchasePanel->child(i);
          if (c->name == "Confirm") TapButton(c);
        }
      }
      store_ = Store::kBought;
      return true;
    case Store::kBought:
      if (hud.storeSet) {
        for (int i = 0; i < hud.storeSet->childCount(); ++i) {
          if (hud.storeSet->child(i)->name == "Close") TapButton(hud.storeSet->child(i));
        }
      }
      store_ = Store::kIdle;
      storeVisited_ = true;
      return true;
  }
  return false;
}

bool Bot::WaitForCards() {
  // The cards come from the ad and review stand-ins in every run; headless
  // (nobody to press) they close themselves, an ad at its end. In a window
  // the bot presses as a player does: an ad's close once its countdown has
  // run out (so a rewarded one pays), the review's "not now".
  const sdk::AdCard ad = sdk::StandInOverlay::Ad();
  const bool review = sdk::StandInOverlay::Review().showing;
  if (!ad.showing && !review) return false;
  if (StandInScreens* screens = Find<StandInScreens>()) {
    if (Object* decline = screens->ShownReviewDecline()) {
      TapButton(decline);
    } else if (ad.showing && ad.secondsLeft <= 0) {
      if (Object* close = screens->ShownAdClose()) TapButton(close);
    }
  }
  return true;
}

void Bot::EndFrame() {
  // The bot plays the game scene: nothing to do before it has loaded.
  const BallMove* launcher = Find<BallMove>();
  const UIManager* hud = Find<UIManager>();
  if (!launcher || !hud) return;
  if (WaitForCards()) return;
  if (UseStoreAndBonus(*launcher, *hud)) return;

  // Stage-end buttons: press them a moment after they show, as a person would.
  Object* button = nullptr;
  if (Shown(hud->retryBtn)) button = hud->retryBtn;
  if (Shown(hud->nextBtn)) button = hud->nextBtn;
  if (button) {
    if (buttonSeenAt_ < 0) buttonSeenAt_ = Time::time();
    if (Reached(buttonSeenAt_ + kButtonSeconds)) {
      TapButton(button);
      buttonSeenAt_ = -1;
      state_ = State::kWaiting;
      cupState_ = CupState::kIdle;
      cup_ = nullptr;
      tapAt_ = -1;
    }
    return;
  }
  buttonSeenAt_ = -1;
  if (cupState_ != CupState::kIdle && state_ != State::kReleased) cupState_ = CupState::kIdle;

  // A new stage armed the box (after a next or retry press, or by itself
  // when a rewarded video's payout moved the game on): play it at once.
  if (state_ == State::kReleased && launcher->isFirstTouch) {
    state_ = State::kWaiting;
    tapAt_ = -1;
  }
  switch (state_) {
    case State::kWaiting: {
      if (!launcher->isFirstTouch || !launcher->isMove) break;
      // Pick where to drop the box; the human reacts to the armed box first.
      const glm::vec3 box = launcher->transform().position();
      const float aim = Random::Stream("bot").Float(-5.f, 5.f);
      const glm::vec3 target(DragEnd(aim), box.y, box.z);
      from_ = ToScreen(box);
      to_ = ToScreen(target);
      pressAt_ = Time::time() + Reaction();
      state_ = State::kPressing;
      spdlog::debug("bot: aims at x {:.2f}, drags to {:.2f}", aim, target.x);
      [[fallthrough]];
    }
    case State::kPressing:
      if (!Reached(pressAt_)) break;
      if (!launcher->isFirstTouch || !launcher->isMove) {  // the box was taken away
        state_ = State::kWaiting;
        break;
      }
      Input::InjectPointer(true, from_);
      pressAt_ = Time::time();
      spdlog::debug("bot: press at {},{} towards {},{}", from_.x, from_.y, to_.x, to_.y);
      state_ = State::kDragging;
      break;
    case State::kDragging: {
      // Over a third of a second to the spot, then held a little so the
      // smoothing catches up.
      const double t = Time::time() - pressAt_;
      const float f = float(std::min(1.0, t / kDragSeconds));
      Input::InjectMove(from_ + (to_ - from_) * f);
      if (Reached(pressAt_ + kDragSeconds + kHoldSeconds)) {
        Input::InjectPointer(false, to_);
        spdlog::debug("bot: release; box x {:.2f}, dragging {}", launcher->transform().position().x,
                      !launcher->isMove);
        state_ = State::kReleased;
        storeVisited_ = false;
      }
      break;
    }
    case State::kReleased:
      if (!PlayCup()) PlayColour(*launcher);
      break;
  }
}

}  // namespace md
