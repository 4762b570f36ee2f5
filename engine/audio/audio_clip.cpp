/*
 * Turns the clip definitions of a scene into sounds the mixer can play. A definition is checked
 * when its section is validated; reading a clip field then finds the clip in the library or builds
 * it, either as a file path or as samples rendered from a synth voice. The mixer's chunk is made
 * later, on the first ChunkOf call, and stays on the clip. Voices have to be registered before a
 * definition that names them is checked.
 */
#include "engine/audio/audio_clip.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/gtc/constants.hpp>
#include <stdexcept>

#include "engine/audio/mixer.h"
#include "engine/core/file_read.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/core/scene.h"

namespace md {

namespace {

constexpr float kTwoPi = glm::two_pi<float>();

std::filesystem::path AssetPath(const std::string& relative) {
  std::filesystem::path p(relative);
  if (p.is_absolute() || Settings().assetRoot.empty()) return p;
  return Settings().assetRoot / p;
}

// --- Synthesis ---------------------------------------------------------------

using Voice = SynthVoice;

// The presets the program registered (RegisterSynthVoice), in order.
struct VoiceRegistry {
  std::vector<std::pair<std::string, Voice>> voices;
  std::string List() const {
    if (voices.empty()) return "a registered voice (none are)";
    std::string s;
    for (size_t i = 0; i < voices.size(); ++i) s += (i ? ", " : "") + voices[i].first;
    return s;
  }
};

VoiceRegistry& Voices() {
  static VoiceRegistry r;
  return r;
}

// Replaces the whole voice, so ReadVoice has to call it before it applies the definition's own
// keys.
bool ApplyPreset(const std::string& name, Voice& v) {
  for (auto& [n, preset] : Voices().voices) {
    if (n == name) {
      v = preset;
      return true;
    }
  }
  return false;
}

// The phase counts cycles, not radians, and only its fraction matters. The triangle starts at its
// top: p = 0 gives 1, 0.25 gives 0 and 0.5 gives -1. A kind not named here comes out as a sine.
float Wave(const std::string& kind, float phase) {
  const float p = phase - std::floor(phase);
  if (kind == "square") return p < 0.5f ? 1.f : -1.f;
  if (kind == "triangle") return 4.f * std::abs(p - 0.5f) - 1.f;
  if (kind == "saw") return 2.f * p - 1.f;
  return std::sin(p * kTwoPi);
}

// Notes are played one after another, each for the full duration: three notes of 0.2 s make a clip
// of 0.6 s. A glide to freqEnd happens only when there are no notes.
void Render(const Voice& v, std::vector<int16_t>& out) {
  std::vector<float> freqs = v.notes.empty() ? std::vector<float>{v.freq} : v.notes;
  for (float f0 : freqs) {
    const int n = std::max(1, int(v.duration * AudioClip::kRate));
    const float f1 = v.notes.empty() && v.freqEnd > 0 ? v.freqEnd : f0;
    float phase = 0, low = 0;
    // A clip sounds the same on every run, whatever the seed.
    RandomStream noiseSource("voice noise", 1);
    for (int i = 0; i < n; ++i) {
      const float t = float(i) / float(n);
      const float f = f0 + (f1 - f0) * t;
      // The phase is summed sample by sample so that a gliding frequency bends the wave without
      // jumps.
      phase += f / AudioClip::kRate;
      // The decay runs from the note's first sample, under the attack ramp as well. With an attack
      // of 0 the comparison fails at i = 0, so nothing is divided by zero.
      const float env =
          (i < v.attack * AudioClip::kRate ? float(i) / (v.attack * AudioClip::kRate) : 1.f) *
          std::pow(1.f - t, v.decayPower);
      float s = v.wave == "noise" ? 0.f : Wave(v.wave, phase);
      if (v.noise > 0) {
        // Noise, smoothed more for low "frequencies" (a crude band).
        const float white = noiseSource.Float(-1.f, 1.f);
        // The share of each new noise value that gets through: at 1000 Hz it is 0.25, from 4000 Hz
        // up it is 1 (no smoothing), and below 80 Hz it stays at 0.02.
        const float k = std::clamp(f / 4000.f, 0.02f, 1.f);
        low += (white - low) * k;
        s = s * (1 - v.noise) + low * v.noise * (v.wave == "noise" ? 2.f : 1.f);
      }
      // Clamping comes before the scaling, so the result stays within 32000 either way and fits 16
      // bits.
      out.push_back(int16_t(std::clamp(s * env * v.volume, -1.f, 1.f) * 32000.f));
    }
  }
}

// Applies the preset first, then lets the other keys override it one by one. On failure the voice
// may be half changed, so callers must discard it.
bool ReadVoice(const json& def, Voice& v, std::string* error) {
  if (!def.is_object()) {
    *error = "expected {\"synth\": ...} or {\"file\": ...}";
    return false;
  }
  if (def.contains("synth")) {
    if (!def["synth"].is_string() || !ApplyPreset(def["synth"].get<std::string>(), v)) {
      *error = "synth: expected one of " + Voices().List();
      return false;
    }
  }
  for (auto& [k, val] : def.items()) {
    const std::string& key = k;
    const json& value = val;
    // Both bounds are allowed, and the target keeps its value when the check fails.
    auto num = [&](float& dst, float lo, float hi) {
      // Compared as a double: a value beyond a float's range has no float.
      if (!value.is_number() || !(value.get<double>() >= lo) || !(value.get<double>() <= hi)) {
        char range[64];
        std::snprintf(range, sizeof range, "%g to %g", double(lo), double(hi));
        *error = key + ": expected a number from " + range;
        return false;
      }
      dst = value.get<float>();
      return true;
    };
    if (k == "synth" || k == "file") continue;
    if (k == "wave") {
      const std::string w = val.is_string() ? val.get<std::string>() : "";
      if (w != "sine" && w != "square" && w != "triangle" && w != "saw" && w != "noise") {
        *error = "wave: expected sine, square, triangle, saw or noise";
        return false;
      }
      v.wave = w;
      // Render gives this wave no tone of its own, so with a noise share of 0 it would be silent.
      if (w == "noise") v.noise = 1;
    } else if (k == "freq") {
      if (!num(v.freq, 1, 20000)) return false;
    } else if (k == "freqEnd") {
      if (!num(v.freqEnd, 1, 20000)) return false;
    } else if (k == "duration") {
      if (!num(v.duration, 0.005f, 10)) return false;
    } else if (k == "attack") {
      if (!num(v.attack, 0, 5)) return false;
    } else if (k == "volume") {
      if (!num(v.volume, 0, 1)) return false;
    } else if (k == "noise") {
      if (!num(v.noise, 0, 1)) return false;
    } else if (k == "notes") {
      if (!val.is_array() || val.empty()) {
        *error = "notes: expected a list of frequencies";
        return false;
      }
      // The list replaces the preset's notes instead of adding to them.
      v.notes.clear();
      for (auto& n : val) {
        if (!n.is_number() || n.get<float>() <= 0) {
          *error = "notes: expected a list of frequencies";
          return false;
        }
        v.notes.push_back(n.get<float>());
      }
    } else {
      *error = "unknown key '" + k +
               "' (synth, file, wave, freq, freqEnd, duration, attack, volume, noise, notes)";
      return false;
    }
  }
  return true;
}

// A WAV file in memory (16-bit mono), for the mixer to read.
std::vector<uint8_t> WavBytes(const std::vector<int16_t>& s) {
  std::vector<uint8_t> b;
  // WAV numbers are stored low byte first, whatever the machine's own order.
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  };
  const uint32_t data = uint32_t(s.size() * 2);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  // The size of all that follows this field: the 44-byte header less its first 8 bytes, plus the
  // samples. For 100 samples data is 200, this field 236 and the whole file 244 bytes.
  u32(36 + data);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(16);
  // The format fields in order: PCM, one channel, samples per second, bytes per second, bytes per
  // sample frame, bits per sample.
  u16(1);
  u16(1);
  u32(AudioClip::kRate);
  u32(AudioClip::kRate * 2);
  u16(2);
  u16(16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  u32(data);
  for (int16_t v : s) u16(uint16_t(v));
  return b;
}

}  // namespace

// Needs an open mixer, since loading converts the sound to the device's format. A file takes
// precedence over samples. A failure leaves the chunk null, so the next call tries again and logs
// again; a clip with neither source gives null without a message.
Mix_Chunk* ChunkOf(AudioClip& c) {
  if (c.chunk) return static_cast<Mix_Chunk*>(c.chunk);
  Mix_Chunk* chunk = nullptr;
  if (!c.file.empty()) {
    const FileRead read = ReadFileLimited(AssetPath(c.file), kAssetFileLimit);
    if (!read.ok()) {
      spdlog::error("clip '{}': {} {}; it stays silent", c.name(), AssetPath(c.file).string(),
                    read.why);
    } else {
      // The final 1 makes the mixer close the SDL_RWops itself. The chunk holds its own copy of
      // the audio, so the bytes read here may go at the end of the block.
      chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(read.text.data(), int(read.text.size())), 1);
      if (!chunk)
        spdlog::error("clip '{}': cannot read {}: {}; it stays silent", c.name(),
                      AssetPath(c.file).string(), Mix_GetError());
    }
  } else if (!c.samples.empty()) {
    const std::vector<uint8_t> wav = WavBytes(c.samples);
    chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), int(wav.size())), 1);
    if (!chunk) spdlog::error("clip '{}': the mixer refused it: {}", c.name(), Mix_GetError());
  }
  c.chunk = chunk;
  return chunk;
}

namespace {

// --- Scene data ----------------------------------------------------------------

const json* ClipDef(const json& doc, const std::string& name) {
  return FindSectionDef(doc, "clips", name);
}

// Something must stand before the extension: "a.wav" passes, ".wav" does not, nor does a
// mixed-case ".Wav".
bool IsWavPath(const std::string& s) {
  return s.size() > 4 &&
         (s.compare(s.size() - 4, 4, ".wav") == 0 || s.compare(s.size() - 4, 4, ".WAV") == 0);
}

bool ValidateClip(const json& def, std::string* why) {
  if (def.is_object() && def.contains("file")) {
    if (!def["file"].is_string() || !IsWavPath(def["file"].get<std::string>())) {
      *why = "file: expected a .wav path";
      return false;
    }
    // With an error code the lookup does not throw; a path that cannot be examined counts as
    // missing.
    std::error_code ec;
    if (!std::filesystem::exists(AssetPath(def["file"].get<std::string>()), ec)) {
      *why = "file: '" + def["file"].get<std::string>() + "' does not exist under " +
             AssetPath("").string();
      return false;
    }
    if (def.size() > 1) {
      *why = "a file clip takes no other keys";
      return false;
    }
    return true;
  }
  if (!def.is_object() || !def.contains("synth")) {
    *why = "expected {\"synth\": preset, ...} or {\"file\": \"x.wav\"}";
    return false;
  }
  // The voice is filled only to check the keys, then dropped; nothing is rendered here.
  Voice v;
  return ReadVoice(def, v, why);
}

// Expects a definition that ValidateClip accepts: the reason for a failed synthesis is not passed
// on, and the clip would be added without samples.
AudioClip* BuildClip(const std::string& name, const json& def) {
  auto c = std::make_unique<AudioClip>(name);
  if (def.contains("file")) {
    c->file = def["file"].get<std::string>();
  } else {
    std::string why;
    SynthesizeClip(*c, def, &why);
  }
  return AudioClipLibrary::Get().Add(std::move(c));
}

}  // namespace

void RegisterClipSection() {
  DeclareNamedSection("clips", [](const SectionEntry& e) {
    std::string why;
    if (!ValidateClip(e.def, &why)) e.Fail(why);
  });
}

// --- Clips ---------------------------------------------------------------------

void RegisterSynthVoice(const std::string& name, const SynthVoice& voice) {
  auto& list = Voices().voices;
  if (name.empty()) throw std::logic_error("synth voice: needs a name");
  for (auto& [n, v] : list) {
    if (n == name) throw std::logic_error("synth voice '" + name + "' registered twice");
  }
  list.emplace_back(name, voice);
}

// The definition is read before the samples are cleared, so a bad one leaves the clip as it was.
// An existing chunk is not touched, so call this before the clip's first ChunkOf.
bool SynthesizeClip(AudioClip& clip, const json& def, std::string* error) {
  Voice v;
  if (!ReadVoice(def, v, error)) return false;
  clip.samples.clear();
  Render(v, clip.samples);
  return true;
}

AudioClipLibrary& AudioClipLibrary::Get() {
  static AudioClipLibrary lib;
  return lib;
}

AudioClip* AudioClipLibrary::Find(const std::string& name) {
  return clips_.Find(name);
}

// Use the returned pointer, not the clip passed in: when the name is already known, the passed
// clip is emptied into the stored one and destroyed.
AudioClip* AudioClipLibrary::Add(std::unique_ptr<AudioClip> c) {
  if (AudioClip* e = clips_.Find(c->name())) {
    // Same name again: keep the pointer and the count, take the sound.
    if (e->chunk) Mix_FreeChunk(static_cast<Mix_Chunk*>(e->chunk));
    // Makes ChunkOf build a chunk from the new sound.
    e->chunk = nullptr;
    e->samples = std::move(c->samples);
    e->file = c->file;
    e->countAs = c->countAs;
    return e;
  }
  // Copied first, because the move in the call below could empty c before its name is read.
  const std::string name = c->name();
  return clips_.Insert(name, std::move(c));
}

void AudioClipLibrary::ForEach(const std::function<void(AudioClip&)>& fn) {
  clips_.ForEach(fn);
}

// A definition in the scene's "clips" takes precedence over reading the name as a .wav path.
void FieldCodec<AudioClip*>::Read(const json& j, AudioClip*& out, FieldContext& ctx) {
  out = nullptr;
  std::string name;
  if (!ctx.AssetName(j, "clip", name)) return;
  const json* def = ClipDef(ctx.document(), name);
  if (!def && !IsWavPath(name))
    ctx.Fail("unknown clip '" + name + "' (not in the scene's \"clips\", not a .wav path)");
  if (!def) {
    std::error_code ec;
    if (!std::filesystem::exists(AssetPath(name), ec))
      ctx.Fail("clip file '" + name + "' does not exist under " + AssetPath("").string());
  }
  // Validation stops here, before the library is searched or changed.
  if (ctx.validating()) {
    out = nullptr;
    return;
  }
  // A clip already in the library is reused without comparing definitions, so its counts and chunk
  // carry over.
  if (AudioClip* existing = AudioClipLibrary::Get().Find(name)) {
    out = existing;
    return;
  }
  // A bare path becomes a file clip whose name is the path itself.
  out = def ? BuildClip(name, *def) : BuildClip(name, json{{"file", name}});
}

}  // namespace md
