#include "game/hud/audio_manager.h"

#include "engine/core/registry.h"
#include "engine/prefs/prefs.h"
#include "game/stage/game_event_manager.h"
#include "game/stage/pref_keys.h"

namespace md {

AudioManager* AudioManager::instance = nullptr;

void AudioManager::Awake() {
  if (!instance) instance = this;
  isAudio = PlayerPrefs::GetInt(keys::kIsOnAudio, 0) == 0;
  GameEventManager::instance->resetStage.AddListener(this, &AudioManager::ResetAudio);
}

void AudioManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void AudioManager::OnAudio() {
  isAudio = true;
  PlayerPrefs::SetInt(keys::kIsOnAudio, 0);
}

void AudioManager::OffAudio() {
  isAudio = false;
  PlayerPrefs::SetInt(keys::kIsOnAudio, 1);
}

MD_REGISTER(AudioManager) {
  t.Needs("GameEventManager");
  t.Op("OnAudio", &AudioManager::OnAudio);
  t.Op("OffAudio", &AudioManager::OffAudio);
  t.Op("ResetAudio", &AudioManager::ResetAudio);
}

}  // namespace md
