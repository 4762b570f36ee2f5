/*
 * Plays clips on a fixed ring of mixer channels that the sources share. Play counts the play,
 * takes a channel, records itself as its owner and starts the chunk; later calls compare that
 * owner with themselves first, because another source may have taken the channel since. The module
 * object lists the enabled sources and passes their volumes on in EndFrame, so a volume changed
 * during a sound is heard without a new Play.
 */
#include "engine/audio/audio_source.h"

#include <SDL_mixer.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/mixer.h"
#include "engine/core/engine.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"

namespace md {

namespace {

// Keeps the playing sources' volumes on the mixer.
class AudioModule final : public EngineModule {
 public:
  static AudioModule& Get() {
    static AudioModule m;
    if (Engine* e = Engine::current()) e->AddModule(&m);
    return m;
  }
  void EndFrame() override {
    if (!TheMixer().open) return;
    for (AudioSource* s : sources) {
      if (s->channel >= 0 && TheMixer().owner[s->channel] == s)
        Mix_Volume(s->channel, int(std::lround(s->volume * MIX_MAX_VOLUME)));
    }
  }
  std::vector<AudioSource*> sources;
};

}  // namespace

void AudioSource::Awake() {
  if (playOnAwake) Play();
}

void AudioSource::OnEnable() {
  auto& list = AudioModule::Get().sources;
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void AudioSource::OnDisable() {
  // Stop has to run before the owner entries are cleared, since it halts the channel only while
  // this source still owns it.
  Stop();
  auto& list = AudioModule::Get().sources;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  for (auto& o : TheMixer().owner) {
    if (o == this) o = nullptr;
  }
}

void AudioSource::Play() {
  if (!clip) return;
  ++clip->playCount;
  playingUntil = Time::realTime() + clip->length();
  Mixer& d = TheMixer();
  if (!d.open) return;
  Mix_Chunk* chunk = ChunkOf(*clip);
  if (!chunk) return;
  // A source reuses its channel while it still owns it. Otherwise it takes the next in the ring,
  // with 0 following 63, and whichever source held that one loses it.
  if (channel < 0 || d.owner[channel] != this) {
    channel = d.nextChannel;
    d.nextChannel = (d.nextChannel + 1) % Mixer::kChannels;
  }
  d.owner[channel] = this;
  // Restart from the beginning: halt whatever the channel plays.
  Mix_HaltChannel(channel);
  Mix_Volume(channel, int(std::lround(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME)));
  if (Mix_PlayChannel(channel, chunk, loop ? -1 : 0) >= 0) {
    ++clip->mixedCount;
  } else {
    spdlog::warn("clip '{}': the mixer would not play it: {}", clip->name(), Mix_GetError());
  }
}

void AudioSource::Stop() {
  playingUntil = -1;
  if (TheMixer().open && channel >= 0 && TheMixer().owner[channel] == this)
    Mix_HaltChannel(channel);
}

bool AudioSource::isPlaying() const {
  if (TheMixer().open)
    return channel >= 0 && TheMixer().owner[channel] == this && Mix_Playing(channel);
  // Without a device, a looping source counts as playing until Stop puts playingUntil back to -1.
  return playingUntil >= 0 && (loop || Time::realTime() < playingUntil);
}

MD_REGISTER(AudioSource) {
  t.Field("clip", &AudioSource::clip);
  t.Field("volume", &AudioSource::volume);
  t.Field("playOnAwake", &AudioSource::playOnAwake);
  t.Field("loop", &AudioSource::loop);
  t.Op("Play", &AudioSource::Play);
  t.Op("Stop", &AudioSource::Stop);
}

}  // namespace md
