#pragma once
// The HUD's icons, drawn into the engine's sprite atlas: "Star", "Hand" (the
// tutorial's pointing hand), "Gear", "Speaker", "Vibrate", "Bag", "Arrow",
// "Check", "Cross", "Play", "Lock", "Heart", "Gift", "Crown", "Glow" (a soft
// round glow), "Coin" (a gold disc with a ring and a star), and the settings
// panel's "NoteIcon", "MotionIcon" and "ShapesIcon".

namespace md {

void RegisterHudIcons();

}  // namespace md
