#pragma once
// Audio clips: WAV files under the asset root, or sounds synthesised from
// tones and noise when the scene loads, handed to the mixer from memory.
// A scene names its clips in a "clips" section:
//
//   "clips": {"Hit": {"synth": "pop", "freq": 880},
//             "Clear": {"synth": "clear"},
//             "Wall": {"file": "assets/sounds/wall.wav"}}
//
// Synth presets: the voices the program registers with RegisterSynthVoice.
// Keys that shape them: wave ("sine", "square", "triangle", "saw", "noise"),
// freq, freqEnd (a glide), duration, attack, volume, noise (0..1 mixed in),
// notes (a list of frequencies played one after another, each `duration`
// long).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/named_library.h"
#include "engine/core/registry.h"

namespace md {

class AudioClip {
 public:
  explicit AudioClip(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  // 16-bit mono samples at `kRate` (synthesised clips), or the file's bytes.
  static constexpr int kRate = 44100;
  std::vector<int16_t> samples;
  std::string file;
  float length() const { return float(samples.size()) / kRate; }

  // Plays so far (counted in every mode; headless plays are silent), and
  // those of them that the mixer took on a channel of an open device.
  int playCount = 0;
  int mixedCount = 0;
  // The sound its plays count as: variants of one sound (the same sound at
  // several pitches) share one name. Empty: the clip's own name.
  std::string countAs;
  const std::string& soundName() const { return countAs.empty() ? name_ : countAs; }

  // The mixer's chunk, made when first played with a device open.
  void* chunk = nullptr;

 private:
  std::string name_;
};

// A synthesised sound: a wave ("sine", "square", "triangle", "saw",
// "noise") from `freq` gliding to `freqEnd` (-1: no glide), or the `notes`
// one after another, each `duration` seconds, with an attack and a
// (1 - t)^decayPower fall.
struct SynthVoice {
  std::string wave = "sine";
  float freq = 440, freqEnd = -1, duration = 0.1f, attack = 0.004f, volume = 0.6f, noise = 0;
  std::vector<float> notes;
  float decayPower = 2.f;
};
// Adds a preset by name (from the program's registration call, before scenes
// load); a name registered twice is a programming error: throws std::logic_error.
void RegisterSynthVoice(const std::string& name, const SynthVoice& voice);

// Builds a synthesised clip from a "clips" entry; false with a message when
// the entry is malformed.
bool SynthesizeClip(AudioClip& clip, const json& def, std::string* error);

class AudioClipLibrary {
 public:
  static AudioClipLibrary& Get();
  AudioClip* Find(const std::string& name);
  AudioClip* Add(std::unique_ptr<AudioClip> c);
  void ForEach(const std::function<void(AudioClip&)>& fn);

 private:
  NamedLibrary<AudioClip> clips_{"clip"};
};

template <>
struct FieldCodec<AudioClip*> {
  // A clip name from the scene's "clips" section, or a .wav path.
  static void Read(const json& j, AudioClip*& out, FieldContext& ctx);
};

}  // namespace md
