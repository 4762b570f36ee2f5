#include "game/hud/store_manager.h"

#include "engine/core/registry.h"
#include "engine/prefs/prefs.h"
#include "game/stage/pref_keys.h"

namespace md {

StoreManager* StoreManager::instance = nullptr;

void StoreManager::Awake() {
  if (!instance) instance = this;
}
void StoreManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void StoreManager::NewSkinRedDot(bool on) {
  if (!on) return;
  PlayerPrefs::SetInt(keys::SkinKey(1), 1);
  PlayerPrefs::Save();
}

MD_REGISTER(StoreManager) {}

}  // namespace md
