#include "app/screen_show.h"

#include <spdlog/spdlog.h>

#include "engine/core/manager.h"
#include "game/hud/store_manager.h"
#include "game/hud/ui_manager.h"
#include "game/stage/game_event_manager.h"
#include "game/stage/stage_manager.h"
#include "game/tutorial/tutorial_manager.h"

namespace md {

namespace {
// Balls in the goal for the play and clear screens: past the first marks,
// so the bar, the coins and the ranking have something to show.
constexpr int kGoalBalls = 132;

// The player's first touch of the stage, as the launcher answers it.
void FirstTouch(UIManager& hud) {
  if (TutorialManager* tutorial = Find<TutorialManager>()) tutorial->FirstTutorialOff();
  hud.OffStartUI();
}

void FillGoal(UIManager& hud) {
  hud.GoalUIOn();
  for (int i = 0; i < kGoalBalls; ++i) hud.AddFillCount();
}

// The locked skin the store offers first (cheapest) or refuses first (dearest).
int LockedSkin(const StoreManager& store, bool cheapest) {
  int pick = -1;
  for (int s = 1; s < StoreManager::kSkinCount; ++s) {
    if (store.onSkin[size_t(s)]) continue;
    const int cost = store.skinCost[size_t(s)];
    if (pick < 0 ||
        (cheapest ? cost < store.skinCost[size_t(pick)] : cost >= store.skinCost[size_t(pick)]))
      pick = s;
  }
  return pick;
}
}  // namespace

const std::vector<std::string>& ScreenShow::Names() {
  static const std::vector<std::string> names = {"start",    "play",    "settings", "store", "epic",
                                                 "purchase", "refused", "clear",    "fail"};
  return names;
}

void ScreenShow::EndFrame() {
  if (done_) return;
  // The game scene's first frames: its components' Start calls lay the
  // stage out; a frame later the HUD has settled.
  UIManager* hud = Find<UIManager>();
  GameEventManager* events = Find<GameEventManager>();
  if (!hud || !Find<StageManager>() || !events) {
    framesInGame_ = 0;
    return;
  }
  if (++framesInGame_ < 3) return;
  done_ = true;
  Open(*hud, *events);
}

void ScreenShow::Open(UIManager& hud, GameEventManager& events) {
  StoreManager* store = Find<StoreManager>();
  const std::string& n = name_;
  spdlog::info("--show {}: opening it", n);
  if (n == "play") {
    FirstTouch(hud);
    FillGoal(hud);
  } else if (n == "settings") {
    hud.OnOffSettingPanel();
  } else if (n == "store" || n == "epic" || n == "purchase" || n == "refused") {
    hud.OnStoreBtn();
    if (!store) return;
    if (n == "epic") store->OnEpicSkinPanel();
    if (n == "purchase" || n == "refused") {
      const int skin = LockedSkin(*store, n == "purchase");
      if (skin < 0) {
        spdlog::warn("--show {}: every skin is owned", n);
        return;
      }
      if (skin >= 3) store->OnEpicSkinPanel();
      store->ChangeSkin(skin);
    }
  } else if (n == "clear") {
    FirstTouch(hud);
    FillGoal(hud);
    events.OnClearStage();
  } else if (n == "fail") {
    FirstTouch(hud);
    hud.GoalUIOn();
    for (int i = 0; i < 20; ++i) hud.AddFillCount();
    hud.OnRetryBtn();
  }
}

}  // namespace md
