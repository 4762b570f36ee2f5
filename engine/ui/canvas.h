#pragma once
// Canvas: the root of a UI tree. A screen canvas has a reference size of
// 1080 x 1920 and is scaled to the window: "Expand" (the default) scales by
// the smaller of width / 1080 and height / 1920, so the whole reference
// rectangle stays visible and the longer side gains room;
// "MatchWidthOrHeight" blends the two ratios logarithmically by
// `matchWidthOrHeight` (0 = width, 1 = height); "Shrink" takes the larger.
// A screen canvas covers the screen's safe area (Screen::safeArea(): the
// whole window on the desktop, the part no notch or system bar covers in
// the page), so its buttons stay where a finger can reach them.
// A world canvas lays its children out in its own RectTransform (or the
// reference size) and is placed in the scene by its transform; its quads are
// drawn with the 3D view (gate labels, wall counters).
//
// Canvases draw over the 3D view in ascending `sortingOrder`, each in
// hierarchy order (parents before children, children in order).
//
// Scene fields: referenceResolution, screenMatchMode ("Expand",
// "MatchWidthOrHeight", "Shrink"), matchWidthOrHeight, sortingOrder,
// renderMode ("ScreenSpaceOverlay", "WorldSpace").
#include <glm/glm.hpp>
#include <string>

#include "engine/core/component.h"

namespace md {

class Canvas : public Component {
 public:
  glm::vec2 referenceResolution{1080.f, 1920.f};
  std::string screenMatchMode = "Expand";
  float matchWidthOrHeight = 0.f;
  int sortingOrder = 0;
  std::string renderMode = "ScreenSpaceOverlay";

  bool worldSpace() const { return renderMode == "WorldSpace"; }
  // Pixels per canvas unit (screen canvases).
  float scaleFactor() const;
  // Canvas size in canvas units.
  glm::vec2 size() const;
  // Canvas space (origin at the centre) to screen pixels or world space.
  glm::mat4 CanvasToScreenOrWorld() const;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace md
