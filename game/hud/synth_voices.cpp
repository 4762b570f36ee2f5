/*
 * Fills the synth-voice table with the game's presets, each a name paired with a waveform and its
 * settings. The settings are positional, so a change to the field order of SynthVoice must be
 * carried into every row here.
 */
#include "game/hud/synth_voices.h"

#include "engine/audio/audio_clip.h"

namespace md {

void RegisterSynthVoices() {
  using Voice = SynthVoice;
  RegisterSynthVoice("pop", Voice{"sine", 900, 380, 0.07f, 0.002f, 0.55f, 0.f, {}, 2.f});
  RegisterSynthVoice("tick", Voice{"triangle", 1800, 1500, 0.035f, 0.001f, 0.4f, 0.1f, {}, 3.f});
  RegisterSynthVoice("goal", Voice{"triangle", 660, 990, 0.09f, 0.003f, 0.5f, 0.f, {}, 1.5f});
  // The four listed pitches are C5, E5, G5 and C6 in hertz, a rising C major chord.
  RegisterSynthVoice(
      "clear", Voice{"triangle", 0, -1, 0.12f, 0.004f, 0.55f, 0.f, {523, 659, 784, 1047}, 1.f});
  RegisterSynthVoice("whoosh", Voice{"noise", 300, 1200, 0.35f, 0.08f, 0.35f, 1.f, {}, 1.5f});
  RegisterSynthVoice("thud", Voice{"sine", 140, 60, 0.18f, 0.002f, 0.8f, 0.25f, {}, 2.5f});
  RegisterSynthVoice("ding", Voice{"sine", 1320, -1, 0.6f, 0.002f, 0.45f, 0.f, {}, 3.f});
  RegisterSynthVoice("coin", Voice{"square", 0, -1, 0.07f, 0.002f, 0.3f, 0.f, {988, 1319}, 1.2f});
}

}  // namespace md
