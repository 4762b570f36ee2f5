/*
 * Sends vibration pulses to the platform while the player's switch is on; Awake loads the switch,
 * and OnHaptic and OffHaptic save it as it changes.
 */
#include "game/hud/haptic_manager.h"

#include "engine/core/registry.h"
#include "engine/platform/haptics.h"
#include "engine/prefs/prefs.h"
#include "game/stage/pref_keys.h"

namespace md {

HapticManager* HapticManager::instance = nullptr;

void HapticManager::Awake() {
  if (!instance) instance = this;
  // With nothing stored, the default 0 reads as on.
  isOnHaptic = PlayerPrefs::GetInt(keys::kIsOnHaptic, 0) == 0;
}

void HapticManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void HapticManager::OnHaptic() {
  isOnHaptic = true;
  PlayerPrefs::SetInt(keys::kIsOnHaptic, 0);
}

void HapticManager::OffHaptic() {
  isOnHaptic = false;
  PlayerPrefs::SetInt(keys::kIsOnHaptic, 1);
}

void HapticManager::HapticPoint(int strength) {
  // Checked here, so callers need not ask about the switch themselves.
  if (!isOnHaptic) return;
  switch (strength) {
    case 0:
      Haptics::Light();
      break;
    case 1:
      Haptics::Medium();
      break;
    case 2:
      Haptics::Heavy();
      break;
    default:
      break;
  }
}

MD_REGISTER(HapticManager) {
  t.Op("OnHaptic", &HapticManager::OnHaptic);
  t.Op("OffHaptic", &HapticManager::OffHaptic);
  t.Op("HapticPoint", &HapticManager::HapticPoint);
}

}  // namespace md
