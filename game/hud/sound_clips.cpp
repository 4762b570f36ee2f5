#include "game/hud/sound_clips.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>
#include <memory>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace md {

namespace {

constexpr float kRate = float(AudioClip::kRate);
constexpr float kTwoPi = glm::two_pi<float>();

// A partial of a struck sound: frequency (with an optional glide), level and
// how fast it dies away.
struct Partial {
  float freq, freqEnd, level, decay;
};

// Adds a struck note starting at `start` seconds: partials under an
// exponential decay with a short attack, so clicks do not show.
void Strike(std::vector<float>& buf, float start, float length,
            const std::vector<Partial>& partials, float attack = 0.003f) {
  const int first = int(start * kRate);
  const int n = int(length * kRate);
  if (int(buf.size()) < first + n) buf.resize(size_t(first + n), 0.f);
  for (const Partial& p : partials) {
    float phase = 0;
    for (int i = 0; i < n; ++i) {
      const float t = float(i) / kRate;
      const float f = p.freq + (p.freqEnd - p.freq) * (t / length);
      phase += f / kRate;
      const float env = std::min(1.f, t / attack) * std::exp(-p.decay * t);
      buf[size_t(first + i)] += p.level * env * std::sin(kTwoPi * phase);
    }
  }
}

// A soft noise burst (a pour, a crack), from a fixed linear congruential
// sequence so the clip is the same every run.
void NoiseBurst(std::vector<float>& buf, float start, float length, float level, float smooth,
                float decay) {
  const int first = int(start * kRate);
  const int n = int(length * kRate);
  if (int(buf.size()) < first + n) buf.resize(size_t(first + n), 0.f);
  uint32_t state = 0x2545F491u;
  float low = 0;
  for (int i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    const float white = float(state >> 8) / float(1u << 24) * 2.f - 1.f;
    low += (white - low) * smooth;
    const float t = float(i) / kRate;
    const float env = std::min(1.f, t / 0.01f) * std::exp(-decay * t);
    buf[size_t(first + i)] += level * env * low;
  }
}

std::vector<int16_t> ToSamples(std::vector<float> buf) {
  float peak = 0;
  for (float s : buf) peak = std::max(peak, std::abs(s));
  const float gain = peak > 0 ? 0.8f / peak : 0.f;
  // A few milliseconds of fade at the end against a click.
  const size_t fade = std::min<size_t>(buf.size(), size_t(0.004f * kRate));
  for (size_t i = 0; i < fade; ++i) buf[buf.size() - 1 - i] *= float(i) / float(fade);
  std::vector<int16_t> out(buf.size());
  for (size_t i = 0; i < buf.size(); ++i)
    out[i] = int16_t(std::clamp(buf[i] * gain, -1.f, 1.f) * 32000.f);
  return out;
}

std::vector<int16_t> Synthesize(SoundKind kind) {
  std::vector<float> b;
  switch (kind) {
    case SoundKind::Ball:
      // A bright bubble pop: a quick upward glide with a glassy overtone.
      Strike(b, 0, 0.08f, {{620, 1240, 1.f, 45}, {1860, 2480, 0.25f, 70}}, 0.002f);
      break;
    case SoundKind::GoalLow:
      // A marble dropping into the cup: a woody knock and a short ring.
      Strike(b, 0, 0.12f, {{523, 500, 1.f, 38}, {1570, 1500, 0.35f, 60}, {2616, 2600, 0.12f, 90}});
      break;
    case SoundKind::GoalHigh:
      Strike(b, 0, 0.12f, {{659, 630, 1.f, 38}, {1977, 1900, 0.35f, 60}, {3295, 3280, 0.12f, 90}});
      break;
    case SoundKind::Clear: {
      // A rising major arpeggio ending on a held chord.
      const float notes[] = {523.25f, 659.25f, 783.99f};
      for (int i = 0; i < 3; ++i) {
        Strike(b, 0.09f * float(i), 0.3f,
               {{notes[i], notes[i], 0.8f, 9}, {notes[i] * 2, notes[i] * 2, 0.2f, 14}});
      }
      for (float f : {523.25f, 659.25f, 783.99f, 1046.5f}) {
        Strike(b, 0.27f, 0.75f, {{f, f, 0.5f, 4.5f}, {f * 2, f * 2, 0.12f, 7}});
      }
      break;
    }
    case SoundKind::NextCup:
      // A pour: a swelling whoosh over a low thump.
      NoiseBurst(b, 0, 0.35f, 0.9f, 0.18f, 8);
      Strike(b, 0, 0.25f, {{180, 90, 1.f, 14}});
      break;
    case SoundKind::Ranking:
      // Two bell tones a fourth apart: the rank has moved.
      Strike(b, 0, 0.5f, {{880, 880, 1.f, 7}, {2640, 2640, 0.3f, 12}, {4400, 4400, 0.1f, 18}});
      Strike(b, 0.12f, 0.6f, {{1174.7f, 1174.7f, 1.f, 6}, {3524, 3524, 0.3f, 11}});
      break;
  }
  return ToSamples(std::move(b));
}

}  // namespace

const char* SoundClips::Name(SoundKind kind) {
  switch (kind) {
    case SoundKind::Ball:
      return "BallPop";
    case SoundKind::GoalLow:
      return "GoalDropLow";
    case SoundKind::GoalHigh:
      return "GoalDropHigh";
    case SoundKind::Clear:
      return "StageClear";
    case SoundKind::NextCup:
      return "CupPour";
    case SoundKind::Ranking:
      return "RankChime";
  }
  return "BallPop";
}

AudioClip* SoundClips::Get(SoundKind kind) {
  AudioClipLibrary& lib = AudioClipLibrary::Get();
  if (AudioClip* c = lib.Find(Name(kind))) return c;
  auto clip = std::make_unique<AudioClip>(Name(kind));
  clip->samples = Synthesize(kind);
  return lib.Add(std::move(clip));
}

}  // namespace md
