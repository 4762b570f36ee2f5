/*
 * Registers the audio source component and the clip section, on the first call only.
 */
#include "engine/audio/audio_types.h"

#include "engine/core/registry.h"

namespace md {

MD_DECLARE_TYPE(AudioSource);
void RegisterClipSection();

void RegisterAudioTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterType_AudioSource();
  RegisterClipSection();
}

}  // namespace md
