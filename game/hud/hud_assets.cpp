/*
 * Registers a coin, three settings icons and a coin sound under string names. Each shape is a
 * function that gives the signed distance from a point to its outline, negative inside; std::min
 * joins parts, and `shade` tones an area without changing the outline.
 */
#include "game/hud/hud_assets.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_clip.h"
#include "engine/render/sprite.h"

namespace md {

namespace {

void RegisterHudAssets() {
  RegisterSpriteShape({"Coin", [](glm::vec2 p, float& shade) {
                         const float d = sdf::Circle(p, {0, 0}, 0.9f);
                         // Negative for distances from 0.60 to 0.72, a band 0.12 wide; ring and
                         // star only darken the disc to 0.78.
                         const float ring = std::abs(sdf::Len(p) - 0.66f) - 0.06f;
                         const float star = sdf::Polygon(p, sdf::StarPoints(5, 0.42f, 0.19f));
                         shade = (ring < 0 || star < 0) ? 0.78f : 1.f;
                         return d;
                       }});
  // The settings panel's icons for music, reduce motion and shapes.
  RegisterSpriteShape({"NoteIcon", [](glm::vec2 p, float&) {
                         // Two eighth notes joined by a beam.
                         float d = sdf::Circle(p, {-0.42f, -0.5f}, 0.22f);
                         d = std::min(d, sdf::Circle(p, {0.38f, -0.38f}, 0.22f));
                         d = std::min(d, sdf::Segment(p, {-0.24f, -0.5f}, {-0.24f, 0.55f}, 0.07f));
                         // The second note sits 0.12 higher throughout, head, stem and top alike,
                         // so the beam slopes by the same amount.
                         d = std::min(d, sdf::Segment(p, {0.56f, -0.38f}, {0.56f, 0.67f}, 0.07f));
                         d = std::min(d, sdf::Segment(p, {-0.24f, 0.55f}, {0.56f, 0.67f}, 0.11f));
                         return d;
                       }});
  RegisterSpriteShape({"MotionIcon", [](glm::vec2 p, float&) {
                         // A ball with speed lines behind it.
                         float d = sdf::Circle(p, {0.32f, 0}, 0.36f);
                         // The lines end at x = -0.22, short of the ball's left edge at -0.04,
                         // which keeps a gap between them.
                         d = std::min(d, sdf::Segment(p, {-0.8f, 0.3f}, {-0.22f, 0.3f}, 0.07f));
                         d = std::min(d, sdf::Segment(p, {-0.9f, 0}, {-0.22f, 0}, 0.07f));
                         d = std::min(d, sdf::Segment(p, {-0.8f, -0.3f}, {-0.22f, -0.3f}, 0.07f));
                         return d;
                       }});
  RegisterSpriteShape({"ShapesIcon", [](glm::vec2 p, float&) {
                         // A ring and a cross side by side: the two balls' symbols.
                         float d = std::abs(sdf::Circle(p, {-0.42f, 0}, 0.3f)) - 0.08f;
                         // Two crossing strokes, set to the right of the ring, whose outer edge is
                         // at x = -0.04.
                         d = std::min(d, sdf::Segment(p, {0.18f, -0.28f}, {0.74f, 0.28f}, 0.09f));
                         d = std::min(d, sdf::Segment(p, {0.18f, 0.28f}, {0.74f, -0.28f}, 0.09f));
                         return d;
                       }});
  RegisterSynthVoice("coin",
                     SynthVoice{"square", 0, -1, 0.07f, 0.002f, 0.3f, 0.f, {988, 1319}, 1.2f});
}

}  // namespace

void RegisterHudLooks() {
  RegisterHudAssets();
}

}  // namespace md
