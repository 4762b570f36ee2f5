#pragma once
// The HUD's own sprite and sound, registered with the engine: the "Coin"
// atlas sprite (a gold disc with a ring and a star) and the "coin" synth voice
// (two quick square-wave notes) of the coin payout.
