/*
 * Registers the HUD's icon shapes by name, each drawn by a small function instead of an image. A
 * function gets a point `p`, with the origin at the icon's centre, and returns a signed distance,
 * negative inside the shape. std::min unites parts, std::max intersects them, std::max with a
 * negated distance cuts a part away, and subtracting a constant grows a shape. Some functions also
 * set `shade`, which tones an area and leaves the outline alone.
 */
#include "game/hud/hud_icons.h"

#include <algorithm>
#include <cmath>

#include "engine/render/sprite.h"

namespace md {

void RegisterHudIcons() {
  using glm::vec2;
  using namespace sdf;
  RegisterSpriteShape(
      {"Star", [](vec2 p, float&) { return Polygon(p, StarPoints(5, 0.92f, 0.4f)); }});
  RegisterSpriteShape({"Hand", [](vec2 p, float& shade) {
                         // A pointing hand: the index finger up, the others curled.
                         float d = RoundBox(p, {0.08f, -0.36f}, {0.4f, 0.42f}, 0.2f);
                         d = std::min(d, Segment(p, {-0.18f, -0.1f}, {-0.18f, 0.74f}, 0.14f));
                         d = std::min(d, Segment(p, {0.42f, -0.4f}, {0.62f, -0.08f}, 0.12f));
                         d = std::min(d, Circle(p, {0.06f, 0.0f}, 0.13f));
                         d = std::min(d, Circle(p, {0.3f, -0.03f}, 0.12f));
                         // Taken after all parts are joined: points less than 0.08 inside the
                         // common outline turn dark, which gives the hand its rim.
                         shade = d > -0.08f ? 0.22f : 1.f;
                         return d;
                       }});
  RegisterSpriteShape({"Gear", [](vec2 p, float&) {
                         const float a = std::atan2(p.y, p.x);
                         // cos(8a) peaks eight times a turn, giving eight teeth. Times 3 and
                         // clamped, the wave gets flat tops and steep flanks; halving it and
                         // adding 0.5 maps it to 0 to 1, so the rim lies between radius 0.62 and
                         // 0.86.
                         const float teeth =
                             std::clamp(std::cos(a * 8) * 3.f, -1.f, 1.f) * 0.5f + 0.5f;
                         const float d = Len(p) - (0.62f + 0.24f * teeth);
                         return std::max(d, -(Len(p) - 0.26f));
                       }});
  RegisterSpriteShape({"Speaker", [](vec2 p, float&) {
                         float d = Polygon(p, {{-0.75f, -0.25f},
                                               {-0.4f, -0.25f},
                                               {0.0f, -0.6f},
                                               {0.0f, 0.6f},
                                               {-0.4f, 0.25f},
                                               {-0.75f, 0.25f}});
                         const float r = Len(p - vec2(-0.05f, 0));
                         const float arcMask = p.x > 0.12f ? 0.f : 1.f;
                         // Two rings around (-0.05, 0), covering radii 0.35 to 0.49 and 0.63 to
                         // 0.77.
                         const float a1 = std::abs(r - 0.42f) - 0.07f,
                                     a2 = std::abs(r - 0.7f) - 0.07f;
                         // Up to x = 0.12 the mask forces the value to at least 1, outside; to the
                         // right of it, -1 never wins and the rings stay. At (0.4, 0) the radius
                         // is 0.45, so the inner ring gives 0.03 - 0.07 = -0.04, inside.
                         const float arcs = std::max(std::min(a1, a2), arcMask > 0 ? 1.f : -1.f);
                         // The height limit of 0.6 trims the rings only; the speaker body is
                         // joined afterwards.
                         return std::min(d, std::max(arcs, std::abs(p.y) - 0.6f));
                       }});
  RegisterSpriteShape({"Vibrate", [](vec2 p, float& shade) {
                         float d = RoundBox(p, {0, 0}, {0.32f, 0.62f}, 0.12f);
                         const float screen = RoundBox(p, {0, 0.03f}, {0.22f, 0.46f}, 0.04f);
                         shade = screen < 0 ? 0.55f : 1.f;
                         d = std::min(d, Segment(p, {-0.55f, -0.3f}, {-0.55f, 0.3f}, 0.06f));
                         d = std::min(d, Segment(p, {0.55f, -0.3f}, {0.55f, 0.3f}, 0.06f));
                         // The outer pair is shorter, 0.18 against 0.3 each way, so the shaking
                         // seems to fade outwards.
                         d = std::min(d, Segment(p, {-0.75f, -0.18f}, {-0.75f, 0.18f}, 0.06f));
                         d = std::min(d, Segment(p, {0.75f, -0.18f}, {0.75f, 0.18f}, 0.06f));
                         return d;
                       }});
  RegisterSpriteShape({"Bag", [](vec2 p, float&) {
                         const float body = RoundBox(p, {0, -0.2f}, {0.68f, 0.6f}, 0.14f);
                         // A ring of radii 0.22 to 0.38 around (0, 0.4); the second term is
                         // positive below y = 0.4, so only the upper half remains as the handle.
                         const float handle = std::max(
                             std::abs(Len(p - vec2(0, 0.4f)) - 0.3f) - 0.08f, -(p.y - 0.4f));
                         return std::min(body, handle);
                       }});
  RegisterSpriteShape(
      {"Arrow", [](vec2 p, float&) {
         const float shaft = Segment(p, {-0.7f, 0}, {0.2f, 0}, 0.14f);
         // The head begins at x = 0.05 while the shaft runs on to 0.2; the overlap hides the join.
         const float head = Polygon(p, {{0.05f, -0.55f}, {0.85f, 0}, {0.05f, 0.55f}});
         return std::min(shaft, head);
       }});
  RegisterSpriteShape({"Check", [](vec2 p, float&) {
                         return std::min(Segment(p, {-0.65f, 0.05f}, {-0.2f, -0.45f}, 0.14f),
                                         Segment(p, {-0.2f, -0.45f}, {0.7f, 0.55f}, 0.14f));
                       }});
  RegisterSpriteShape({"Cross", [](vec2 p, float&) {
                         return std::min(Segment(p, {-0.6f, -0.6f}, {0.6f, 0.6f}, 0.15f),
                                         Segment(p, {-0.6f, 0.6f}, {0.6f, -0.6f}, 0.15f));
                       }});
  RegisterSpriteShape({"Play", [](vec2 p, float&) {
                         // Subtracting 0.06 pushes the outline out by that much and rounds the
                         // corners.
                         return Polygon(p, {{-0.5f, -0.7f}, {0.75f, 0}, {-0.5f, 0.7f}}) - 0.06f;
                       }});
  RegisterSpriteShape({"Lock", [](vec2 p, float& shade) {
                         const float body = RoundBox(p, {0, -0.3f}, {0.6f, 0.48f}, 0.12f);
                         // Built like the bag's handle, but cut at y = 0.15, slightly below the
                         // ring's centre at 0.2, so the ends reach down towards the body.
                         const float shackle = std::max(
                             std::abs(Len(p - vec2(0, 0.2f)) - 0.38f) - 0.1f, -(p.y - 0.15f));
                         // The keyhole is a darker spot, not a hole: the outline ignores it.
                         shade = Circle(p, {0, -0.3f}, 0.12f) < 0 ? 0.4f : 1.f;
                         return std::min(body, shackle);
                       }});
  RegisterSpriteShape({"Heart", [](vec2 p, float&) {
                         // Taking the absolute x mirrors the right half, so one circle and one
                         // triangle make both lobes: (-0.36, 0.28) is measured as (0.36, 0.28),
                         // the circle's centre, giving -0.42.
                         const vec2 q(std::abs(p.x), p.y);
                         const float c = Circle(q, {0.36f, 0.28f}, 0.42f);
                         const float tri = Polygon(q, {{0, -0.85f}, {0.74f, 0.12f}, {0, 0.3f}});
                         return std::min(c, tri);
                       }});
  RegisterSpriteShape({"Gift", [](vec2 p, float& shade) {
                         const float box = RoundBox(p, {0, -0.25f}, {0.7f, 0.55f}, 0.08f);
                         const float lid = RoundBox(p, {0, 0.38f}, {0.8f, 0.14f}, 0.06f);
                         const float bow = std::min(Circle(p, {-0.22f, 0.65f}, 0.2f),
                                                    Circle(p, {0.22f, 0.65f}, 0.2f));
                         // The ribbon is a band 0.24 wide down the whole shape, lid and bow
                         // included.
                         shade = (std::abs(p.x) < 0.12f) ? 0.7f : 1.f;
                         return std::min(std::min(box, lid), bow);
                       }});
  RegisterSpriteShape({"Crown", [](vec2 p, float&) {
                         // Seven corners: a flat base, then three tips with dips at y = 0.05
                         // between them; the 0.04 taken off rounds the points.
                         return Polygon(p, {{-0.8f, -0.55f},
                                            {0.8f, -0.55f},
                                            {0.85f, 0.55f},
                                            {0.42f, 0.05f},
                                            {0, 0.7f},
                                            {-0.42f, 0.05f},
                                            {-0.85f, 0.55f}}) -
                                0.04f;
                       }});
  // A soft round glow: its alpha falls with the distance from the centre.
  RegisterSpriteShape({"Glow", [](vec2 p, float&) { return Len(p); }, {0, 0, 0, 0}, true});
  RegisterSpriteShape({"Coin", [](glm::vec2 p, float& shade) {
                         const float d = sdf::Circle(p, {0, 0}, 0.9f);
                         // The ring's centre line is at radius 0.66, well inside the disc's edge
                         // at 0.9, so the rim outside it stays bright.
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
                         d = std::min(d, sdf::Segment(p, {0.56f, -0.38f}, {0.56f, 0.67f}, 0.07f));
                         d = std::min(d, sdf::Segment(p, {-0.24f, 0.55f}, {0.56f, 0.67f}, 0.11f));
                         return d;
                       }});
  RegisterSpriteShape({"MotionIcon", [](glm::vec2 p, float&) {
                         // A ball with speed lines behind it.
                         float d = sdf::Circle(p, {0.32f, 0}, 0.36f);
                         d = std::min(d, sdf::Segment(p, {-0.8f, 0.3f}, {-0.22f, 0.3f}, 0.07f));
                         d = std::min(d, sdf::Segment(p, {-0.9f, 0}, {-0.22f, 0}, 0.07f));
                         d = std::min(d, sdf::Segment(p, {-0.8f, -0.3f}, {-0.22f, -0.3f}, 0.07f));
                         return d;
                       }});
  RegisterSpriteShape({"ShapesIcon", [](glm::vec2 p, float&) {
                         // A ring and a cross side by side: the two balls' symbols.
                         float d = std::abs(sdf::Circle(p, {-0.42f, 0}, 0.3f)) - 0.08f;
                         // The strokes cross at (0.46, 0), level with the ring's centre.
                         d = std::min(d, sdf::Segment(p, {0.18f, -0.28f}, {0.74f, 0.28f}, 0.09f));
                         d = std::min(d, sdf::Segment(p, {0.18f, 0.28f}, {0.74f, -0.28f}, 0.09f));
                         return d;
                       }});
}

}  // namespace md
