#pragma once
// The game's synth voices, the presets a scene's "clips" entry names with
// "synth": "pop" (a short falling blip), "tick", "goal" (a rising chirp),
// "clear" (a four-note arpeggio), "whoosh" (a noise sweep), "thud", "ding",
// and "coin" (two quick square-wave notes of the coin payout).

namespace md {

void RegisterSynthVoices();

}  // namespace md
