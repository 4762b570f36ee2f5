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

// A note's frequency from its MIDI number (69 = A4 = 440 Hz).
float Note(int midi) {
  return 440.f * std::pow(2.f, float(midi - 69) / 12.f);
}

// The coin's landing: a bright "ting" a semitone or two higher per step, up
// a major scale from E6.
std::vector<int16_t> CoinLand(int step) {
  static constexpr int kScale[SoundClips::kCoinSteps] = {0, 2, 4, 5, 7, 9, 11, 12, 14, 16, 17, 19};
  const float f = Note(88 + kScale[std::clamp(step, 0, SoundClips::kCoinSteps - 1)]);
  std::vector<float> b;
  Strike(b, 0, 0.16f,
         {{f, f, 1.f, 24}, {f * 2.76f, f * 2.76f, 0.3f, 45}, {f * 5.4f, f * 5.4f, 0.1f, 70}},
         0.001f);
  return ToSamples(std::move(b));
}

// --- The music ------------------------------------------------------------------

// The loop: eight bars at 112 beats a minute over C, G, Am, F and C, G, F, G,
// with a soft bass, a pad, a marimba arpeggio in eighths, a light kick and a
// shaker. Notes that ring past the end carry on at the start, so the loop has
// no seam.
constexpr float kBpm = 112.f;
constexpr float kBeat = 60.f / kBpm;
constexpr int kBars = 8;

class LoopBuffer {
 public:
  explicit LoopBuffer(float seconds) : buf_(size_t(seconds * kRate), 0.f) {}
  void Add(float start, float length, const std::vector<Partial>& partials, float attack,
           float release = 0.02f) {
    const int first = int(start * kRate), n = int(length * kRate);
    const int rel = std::max(1, int(release * kRate));
    // A held note's partial has a constant frequency and decay, so the
    // oscillator turns a phasor by one fixed angle a sample and the decay
    // multiplies by one fixed factor: no sine or exponential per sample
    // (the 17-second loop is made at start, on the phone too). The phasor is
    // set back onto the unit circle now and then against drift.
    for (const Partial& p : partials) {
      const double w = double(kTwoPi) * double(p.freq) / double(kRate);
      const double cw = std::cos(w), sw = std::sin(w);
      const double fall = std::exp(-double(p.decay) / double(kRate));
      double re = 1, im = 0, decay = 1;
      size_t at = Wrap(first);
      for (int i = 0; i < n; ++i, at = Next(at)) {
        const double nr = re * cw - im * sw;
        im = re * sw + im * cw;
        re = nr;
        if ((i & 1023) == 1023) {
          const double len = std::sqrt(re * re + im * im);
          re /= len;
          im /= len;
        }
        const float t = float(i) / kRate;
        float env = std::min(1.f, t / attack) * float(decay);
        decay *= fall;
        if (i > n - rel) env *= float(n - i) / float(rel);
        buf_[at] += p.level * env * float(im);
      }
    }
  }
  void Noise(float start, float length, float level, float decay, uint32_t seed) {
    const int first = int(start * kRate), n = int(length * kRate);
    uint32_t state = seed;
    float last = 0;
    size_t at = Wrap(first);
    for (int i = 0; i < n; ++i, at = Next(at)) {
      state = state * 1664525u + 1013904223u;
      const float white = float(state >> 8) / float(1u << 24) * 2.f - 1.f;
      // A high-passed hiss: the difference of neighbours.
      const float hiss = white - last;
      last = white;
      const float t = float(i) / kRate;
      buf_[at] += level * std::min(1.f, t / 0.002f) * std::exp(-decay * t) * hiss;
    }
  }
  std::vector<float>& samples() { return buf_; }

 private:
  // Sample indices wrap round the loop: a note ringing past the end goes on
  // at the start.
  size_t Wrap(int i) const { return size_t(i) % buf_.size(); }
  size_t Next(size_t i) const { return i + 1 == buf_.size() ? 0 : i + 1; }
  std::vector<float> buf_;
};

std::vector<int16_t> Music() {
  // Chords as MIDI notes: root (for the bass), then three chord tones.
  struct Chord {
    int root, a, b, c;
  };
  const Chord C{48, 60, 64, 67}, G{43, 59, 62, 67}, Am{45, 60, 64, 69}, F{41, 60, 65, 69};
  const Chord bars[kBars] = {C, G, Am, F, C, G, F, G};
  const float bar = 4 * kBeat;
  LoopBuffer loop(kBars * bar);
  for (int k = 0; k < kBars; ++k) {
    const Chord& ch = bars[k];
    const float t0 = float(k) * bar;
    // Bass on beats 1 and 3, the fifth softly before beat 3 and 1.
    for (int beat : {0, 2}) {
      const float f = Note(ch.root + 12);
      loop.Add(t0 + float(beat) * kBeat, kBeat * 1.6f,
               {{f, f, 0.5f, 3.5f}, {2 * f, 2 * f, 0.15f, 6}}, 0.01f, 0.08f);
      const float fifth = Note(ch.root + 19);
      loop.Add(t0 + (float(beat) + 1.5f) * kBeat, kBeat * 0.45f, {{fifth, fifth, 0.22f, 6}}, 0.01f,
               0.05f);
    }
    // The pad: the chord held through the bar, swelling in.
    for (int n : {ch.a, ch.b, ch.c}) {
      const float f = Note(n);
      loop.Add(t0, bar, {{f, f, 0.09f, 0.3f}, {2 * f, 2 * f, 0.025f, 0.8f}}, 0.35f, 0.3f);
    }
    // The marimba: chord tones an octave up, in eighths.
    static constexpr int kPattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
    const int tones[3] = {ch.a + 12, ch.b + 12, ch.c + 12};
    for (int e = 0; e < 8; ++e) {
      const float f = Note(tones[kPattern[e]]);
      const float level = e % 2 == 0 ? 0.32f : 0.22f;
      loop.Add(t0 + float(e) * kBeat * 0.5f, 0.45f, {{f, f, level, 9}, {4 * f, 4 * f, 0.05f, 40}},
               0.002f, 0.03f);
    }
    // A soft kick on 1 and 3, a shaker on the off-beats.
    for (int beat : {0, 2}) {
      for (int i = 0; i < 3; ++i) {
        const float f = 90.f - 15.f * float(i);
        loop.Add(t0 + float(beat) * kBeat, 0.16f, {{f, f, 0.35f / float(i + 1), 24}}, 0.002f,
                 0.02f);
      }
    }
    for (int e = 1; e < 8; e += 2)
      loop.Noise(t0 + float(e) * kBeat * 0.5f, 0.08f, 0.05f, 45, 0x9E3779B9u + uint32_t(k * 8 + e));
  }
  std::vector<float>& b = loop.samples();
  float peak = 0;
  for (float v : b) peak = std::max(peak, std::abs(v));
  const float gain = peak > 0 ? 0.8f / peak : 0.f;
  std::vector<int16_t> out(b.size());
  for (size_t i = 0; i < b.size(); ++i)
    out[i] = int16_t(std::clamp(b[i] * gain, -1.f, 1.f) * 32000.f);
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
    case SoundKind::ColourSwitch:
      // A quick flip: two glassy blips, a fifth apart, the second higher.
      Strike(b, 0, 0.07f, {{784, 800, 0.8f, 40}, {2352, 2400, 0.15f, 70}}, 0.002f);
      Strike(b, 0.05f, 0.1f, {{1175, 1200, 1.f, 35}, {3525, 3600, 0.2f, 60}}, 0.002f);
      break;
    case SoundKind::BallOut:
      // A ball taken out: a soft falling "bwop" with a breath of noise.
      Strike(b, 0, 0.11f, {{420, 170, 1.f, 26}, {840, 340, 0.2f, 40}}, 0.002f);
      NoiseBurst(b, 0, 0.06f, 0.25f, 0.5f, 60);
      break;
    case SoundKind::WallBurst:
      // The wall gives: a sharp crack, crumbling knocks and a low thud.
      NoiseBurst(b, 0, 0.4f, 1.f, 0.6f, 14);
      Strike(b, 0, 0.3f, {{130, 48, 1.f, 11}, {260, 96, 0.3f, 16}}, 0.001f);
      for (int i = 0; i < 4; ++i) {
        const float f = 700.f - 110.f * float(i);
        Strike(b, 0.05f + 0.055f * float(i), 0.08f, {{f, f * 0.9f, 0.35f, 55}}, 0.001f);
      }
      break;
    case SoundKind::CoinLand:
      return CoinLand(0);
    case SoundKind::Button:
      // A soft click: a short woody tick.
      Strike(b, 0, 0.05f, {{1100, 800, 1.f, 70}, {2900, 2500, 0.25f, 110}}, 0.001f);
      break;
    case SoundKind::GaugeTick:
      // A light ratchet tick.
      Strike(b, 0, 0.03f, {{2300, 2100, 1.f, 140}, {4700, 4500, 0.3f, 200}}, 0.0005f);
      break;
    case SoundKind::GaugeStop: {
      // The arrow stops: a clunk, then two bright notes up.
      Strike(b, 0, 0.08f, {{300, 200, 0.8f, 40}}, 0.001f);
      const float n1 = Note(88), n2 = Note(95);
      Strike(b, 0.04f, 0.25f, {{n1, n1, 0.7f, 14}, {n1 * 2.76f, n1 * 2.76f, 0.2f, 30}});
      Strike(b, 0.13f, 0.4f, {{n2, n2, 0.8f, 10}, {n2 * 2.76f, n2 * 2.76f, 0.2f, 25}});
      break;
    }
    case SoundKind::Purchase: {
      // Coins poured out and a sparkle: a quick run up, then a bright chord.
      const int run[] = {76, 79, 83, 88};
      for (int i = 0; i < 4; ++i) {
        const float f = Note(run[i]);
        Strike(b, 0.055f * float(i), 0.2f, {{f, f, 0.7f, 18}, {f * 2.76f, f * 2.76f, 0.2f, 40}});
      }
      for (int n : {88, 92, 95, 100}) {
        const float f = Note(n);
        Strike(b, 0.24f, 0.6f, {{f, f, 0.35f, 6}, {f * 2, f * 2, 0.1f, 10}});
      }
      break;
    }
    case SoundKind::Refused:
      // Two low, dull buzzes: not enough coins.
      for (int i = 0; i < 2; ++i) {
        Strike(b, 0.12f * float(i), 0.1f,
               {{155, 150, 1.f, 12},
                {310, 300, 0.5f, 16},
                {465, 450, 0.3f, 20},
                {620, 600, 0.15f, 24}},
               0.004f);
      }
      break;
    case SoundKind::Music:
      return Music();
  }
  return ToSamples(std::move(b));
}

}  // namespace

const SoundKind SoundClips::kAll[] = {
    SoundKind::Ball,      SoundKind::GoalLow,  SoundKind::GoalHigh,     SoundKind::Clear,
    SoundKind::NextCup,   SoundKind::Ranking,  SoundKind::ColourSwitch, SoundKind::BallOut,
    SoundKind::WallBurst, SoundKind::CoinLand, SoundKind::Button,       SoundKind::GaugeTick,
    SoundKind::GaugeStop, SoundKind::Purchase, SoundKind::Refused,      SoundKind::Music};
const int SoundClips::kCount = int(sizeof(kAll) / sizeof(kAll[0]));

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
    case SoundKind::ColourSwitch:
      return "ColourSwitch";
    case SoundKind::BallOut:
      return "BallOut";
    case SoundKind::WallBurst:
      return "WallBurst";
    case SoundKind::CoinLand:
      return "CoinLand";
    case SoundKind::Button:
      return "ButtonTap";
    case SoundKind::GaugeTick:
      return "GaugeTick";
    case SoundKind::GaugeStop:
      return "GaugeStop";
    case SoundKind::Purchase:
      return "Purchase";
    case SoundKind::Refused:
      return "Refused";
    case SoundKind::Music:
      return "Music";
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

AudioClip* SoundClips::CoinLandClip(int step) {
  step = std::clamp(step, 0, kCoinSteps - 1);
  if (step == 0) return Get(SoundKind::CoinLand);
  const std::string name = std::string(Name(SoundKind::CoinLand)) + "#" + std::to_string(step);
  AudioClipLibrary& lib = AudioClipLibrary::Get();
  if (AudioClip* c = lib.Find(name)) return c;
  auto clip = std::make_unique<AudioClip>(name);
  clip->countAs = Name(SoundKind::CoinLand);
  clip->samples = CoinLand(step);
  return lib.Add(std::move(clip));
}

}  // namespace md
