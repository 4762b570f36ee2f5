#include "game/hud/hud_assets.h"

#include <cmath>

#include "engine/audio/audio_clip.h"
#include "engine/render/sprite.h"

namespace md {

namespace {

void RegisterHudAssets() {
  RegisterSpriteShape({"Coin", [](glm::vec2 p, float& shade) {
                         const float d = sdf::Circle(p, {0, 0}, 0.9f);
                         const float ring = std::abs(sdf::Len(p) - 0.66f) - 0.06f;
                         const float star = sdf::Polygon(p, sdf::StarPoints(5, 0.42f, 0.19f));
                         shade = (ring < 0 || star < 0) ? 0.78f : 1.f;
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
