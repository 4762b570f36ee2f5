/*
 * Keeps the player's choice of less motion and applies it to the camera shake and to the haptics'
 * shake hold. The choice is loaded on wake and stored at every switch, and both paths end in
 * Apply, so the engine follows the flag.
 */
#include "game/hud/motion_manager.h"

#include "engine/camera/camera_shake.h"
#include "engine/core/manager.h"
#include "engine/core/registry.h"
#include "engine/platform/haptics.h"
#include "engine/prefs/prefs.h"
#include "game/hud/haptic_manager.h"
#include "game/stage/pref_keys.h"

namespace md {

MotionManager* MotionManager::instance = nullptr;

void MotionManager::Awake() {
  if (!instance) instance = this;
  isReduceMotion = PlayerPrefs::GetInt(keys::kReduceMotion, 0) == 1;
  Apply();
}

void MotionManager::OnDestroy() {
  // A second manager that did not become the instance must not lift the hold set by the live one.
  if (instance != this) return;
  instance = nullptr;
  Haptics::SetShakeHeld(false);
}

void MotionManager::OnReduceMotion() {
  isReduceMotion = true;
  PlayerPrefs::SetInt(keys::kReduceMotion, 1);
  Apply();
}

void MotionManager::OffReduceMotion() {
  isReduceMotion = false;
  PlayerPrefs::SetInt(keys::kReduceMotion, 0);
  Apply();
}

void MotionManager::Apply() {
  Haptics::SetShakeHeld(isReduceMotion);
  // Cuts off a shake already running, because BigMoment tests the flag just before starting one.
  if (isReduceMotion) CameraShake::Stop();
}

void MotionManager::BigMoment() {
  if (!isReduceMotion) CameraShake::Start(shakeAmplitude, shakeSeconds);
  if (HapticManager* haptics = Find<HapticManager>()) haptics->HapticPoint(0);
}

MD_REGISTER(MotionManager) {
  t.Field("shakeAmplitude", &MotionManager::shakeAmplitude).Range(0, 5);
  t.Field("shakeSeconds", &MotionManager::shakeSeconds).Range(0, 5);
  t.Op("OnReduceMotion", &MotionManager::OnReduceMotion);
  t.Op("OffReduceMotion", &MotionManager::OffReduceMotion);
  t.Op("BigMoment", &MotionManager::BigMoment);
}

}  // namespace md
