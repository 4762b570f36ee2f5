#include "game/hud/ranking_manager.h"

#include "engine/core/registry.h"
#include "game/stage/game_event_manager.h"

namespace md {

RankingManager* RankingManager::instance = nullptr;

void RankingManager::Awake() {
  if (!instance) instance = this;
  GameEventManager::instance->resetStage.AddListener(this, &RankingManager::ResetRank);
}

void RankingManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

MD_REGISTER(RankingManager) {
  t.Needs("GameEventManager");
  t.Op("ResetRank", &RankingManager::ResetRank);
}

}  // namespace md
