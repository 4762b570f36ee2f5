/*
 * Opens and closes the program's one sound device and sums the play counts kept on the clips. The
 * Mixer from TheMixer holds the device's state, and its open flag decides whether opening or
 * closing does anything. The counts come from AudioClipLibrary, so they can be read with no device
 * open.
 */
#include "engine/audio/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <spdlog/spdlog.h>

#include <algorithm>

#include "engine/audio/audio_clip.h"
#include "engine/audio/mixer.h"

namespace md {

Mixer& TheMixer() {
  static Mixer m;
  return m;
}

namespace {
bool TryOpen(std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    *error = SDL_GetError();
    return false;
  }
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    *error = Mix_GetError();
    // SDL counts subsystem starts: without this quit the next TryOpen would find audio already
    // running and not take up the changed driver name.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  return true;
}
}  // namespace

bool Audio::OpenDevice() {
  Mixer& d = TheMixer();
  if (d.open) return true;
  std::string error;
  if (!TryOpen(&error)) {
    spdlog::warn(
        "no usable sound device ({}); using SDL's dummy audio driver, the game runs silent", error);
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!TryOpen(&error)) {
      spdlog::error(
          "cannot open even the dummy audio driver: {}; sounds are counted but not played", error);
      return false;
    }
  }
  Mix_AllocateChannels(Mixer::kChannels);
  const char* drv = SDL_GetCurrentAudioDriver();
  d.driver = drv ? drv : "?";
  d.open = true;
  spdlog::info("audio: driver {}", d.driver);
  return true;
}

void Audio::CloseDevice() {
  Mixer& d = TheMixer();
  if (!d.open) return;
  spdlog::info("audio: {} of {} plays mixed", totalMixed(), totalPlays());
  // Channels stop first so that none still plays a chunk being freed. Clearing each pointer makes
  // ChunkOf build a new chunk after a reopen.
  Mix_HaltChannel(-1);
  AudioClipLibrary::Get().ForEach([](AudioClip& c) {
    if (c.chunk) Mix_FreeChunk(static_cast<Mix_Chunk*>(c.chunk));
    c.chunk = nullptr;
  });
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  for (auto& o : d.owner) o = nullptr;
  d.open = false;
}

bool Audio::deviceOpen() {
  return TheMixer().open;
}

int Audio::PlayCount(const std::string& soundName) {
  int n = 0;
  AudioClipLibrary::Get().ForEach([&](AudioClip& c) {
    if (c.soundName() == soundName) n += c.playCount;
  });
  return n;
}

// Clips that share a sound name are merged by a linear search over the entries filled so far. With
// 5 entries left from an earlier call and 3 sounds now, slots 0 to 2 are overwritten and the
// resize drops the other two.
void Audio::PlayCounts(std::vector<std::pair<std::string, int>>& out) {
  size_t used = 0;
  AudioClipLibrary::Get().ForEach([&](AudioClip& c) {
    for (size_t i = 0; i < used; ++i) {
      if (out[i].first == c.soundName()) {
        out[i].second += c.playCount;
        return;
      }
    }
    if (used == out.size()) out.emplace_back();
    out[used].first = c.soundName();
    out[used].second = c.playCount;
    ++used;
  });
  out.resize(used);
  std::sort(out.begin(), out.end());
}

int Audio::totalPlays() {
  int n = 0;
  AudioClipLibrary::Get().ForEach([&](AudioClip& c) { n += c.playCount; });
  return n;
}

int Audio::totalMixed() {
  int n = 0;
  AudioClipLibrary::Get().ForEach([&](AudioClip& c) { n += c.mixedCount; });
  return n;
}

int Audio::SoundingChannels() {
  return TheMixer().open ? Mix_Playing(-1) : 0;
}

void Audio::ResetCounts() {
  AudioClipLibrary::Get().ForEach([](AudioClip& c) {
    c.playCount = 0;
    c.mixedCount = 0;
  });
}

}  // namespace md
