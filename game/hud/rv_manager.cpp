#include "game/hud/rv_manager.h"

#include "engine/core/registry.h"
#include "game/stage/game_event_manager.h"

namespace md {

RVManager* RVManager::instance = nullptr;

void RVManager::Awake() {
  if (!instance) instance = this;
  GameEventManager::instance->resetStage.AddListener(this, &RVManager::ResetRV);
}

void RVManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

MD_REGISTER(RVManager) {
  t.Op("ResetRV", &RVManager::ResetRV);
  t.Op("GetRVBtn", &RVManager::GetRVBtn);
}

}  // namespace md
