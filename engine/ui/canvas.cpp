/*
 * Works out how large a canvas is in its own units and how those units map to screen pixels or the
 * world. For a screen canvas both come from one scale factor: size() divides the safe area by it
 * and the matrix multiplies by it, so the canvas fills that area. Enabling and disabling the
 * component adds it to and removes it from the UI system.
 */
#include "engine/ui/canvas.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/portable_math.h"
#include "engine/core/registry.h"
#include "engine/render/screen.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"

namespace md {

float Canvas::scaleFactor() const {
  const ScreenRect safe = Screen::safeArea();
  // The floors of 1 keep a zero-sized window or reference from causing a division by zero or the
  // logarithm of zero.
  const float w = std::max(1.f, safe.width) / std::max(1.f, referenceResolution.x);
  const float h = std::max(1.f, safe.height) / std::max(1.f, referenceResolution.y);
  if (screenMatchMode == "MatchWidthOrHeight") {
    const float m = std::clamp(matchWidthOrHeight, 0.f, 1.f);
    // With a 1080 x 1920 reference and a 1080 x 3840 safe area, w is 1 and h is 2: m = 0.5 gives
    // about 1.41, Expand 1 and Shrink 2.
    return pmath::Exp2(pmath::Log2(w) * (1 - m) + pmath::Log2(h) * m);
  }
  if (screenMatchMode == "Shrink") return std::max(w, h);
  return std::min(w, h);
}

glm::vec2 Canvas::size() const {
  if (worldSpace()) {
    if (const RectTransform* rt = gameObject()->GetComponent<RectTransform>()) return rt->sizeDelta;
    return referenceResolution;
  }
  const ScreenRect safe = Screen::safeArea();
  const float s = scaleFactor();
  return {std::max(1.f, safe.width) / s, std::max(1.f, safe.height) / s};
}

glm::mat4 Canvas::CanvasToScreenOrWorld() const {
  if (worldSpace()) return transform().localToWorldMatrix();
  const ScreenRect safe = Screen::safeArea();
  const float s = scaleFactor();
  const glm::vec3 centre(safe.x + safe.width * 0.5f, safe.y + safe.height * 0.5f, 0);
  return glm::scale(glm::translate(glm::mat4(1), centre), glm::vec3(s, s, 1));
}

void Canvas::Awake() {
  if (screenMatchMode != "Expand" && screenMatchMode != "MatchWidthOrHeight" &&
      screenMatchMode != "Shrink")
    spdlog::warn(
        "{}: Canvas.screenMatchMode '{}' is not Expand, MatchWidthOrHeight or Shrink; using Expand",
        gameObject()->path(), screenMatchMode);
  if (renderMode != "ScreenSpaceOverlay" && renderMode != "WorldSpace")
    spdlog::warn(
        "{}: Canvas.renderMode '{}' is not ScreenSpaceOverlay or WorldSpace; drawing over the "
        "screen",
        gameObject()->path(), renderMode);
}

void Canvas::OnEnable() {
  UiSystem::Get().AddCanvas(this);
}
void Canvas::OnDisable() {
  UiSystem::Get().RemoveCanvas(this);
}

MD_REGISTER(Canvas) {
  t.Field("referenceResolution", &Canvas::referenceResolution);
  t.Field("screenMatchMode", &Canvas::screenMatchMode);
  t.Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
  t.Field("sortingOrder", &Canvas::sortingOrder);
  t.Field("renderMode", &Canvas::renderMode);
}

}  // namespace md
