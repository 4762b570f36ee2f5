#pragma once
// RectTransform: the rectangle of a UI element, placed in its parent's
// rectangle as mainstream engines do. Anchors (fractions of the parent's
// rectangle) give a reference rectangle; the element's size is the anchors'
// span plus `sizeDelta`; its pivot sits at the anchors' reference point
// (interpolated by the pivot) plus `anchoredPosition`. Rotation and scale
// are the object's transform, about the pivot. All values are canvas units
// (the canvas is 1080 x 1920 at its reference size).
//
// The object's local position is kept equal to the pivot's place in the
// parent, so moving the transform (tweens, "negate the local x") and moving
// anchoredPosition are the same thing: whichever changed last wins.
//
// Scene fields: anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta.
// An object without a RectTransform inside a canvas takes its parent's
// rectangle and adds no offset.
#include <glm/glm.hpp>

#include "engine/core/component.h"

namespace md {

class Canvas;

class RectTransform : public Component {
 public:
  glm::vec2 anchorMin{0.5f, 0.5f};
  glm::vec2 anchorMax{0.5f, 0.5f};
  glm::vec2 pivot{0.5f, 0.5f};
  glm::vec2 anchoredPosition{0.f, 0.f};
  glm::vec2 sizeDelta{100.f, 100.f};

  glm::vec2 GetAnchoredPosition();
  void SetAnchoredPosition(const glm::vec2& p);
  // Width and height in canvas units.
  glm::vec2 size() const;
  // The rectangle in the element's own space (origin at the pivot).
  glm::vec2 rectMin() const { return -pivot * size(); }
  // Where the anchors put the pivot before anchoredPosition, in the
  // parent's space (origin at the parent's pivot).
  glm::vec2 AnchorReference() const;
  // Reconciles anchoredPosition and the transform's local position.
  void Sync();
  // Element space to canvas space (origin at the canvas centre).
  glm::mat4 CanvasMatrix();
  // Element space to screen pixels (screen canvases) or world (world canvases).
  glm::mat4 ToScreenOrWorld();
  // The root canvas this element belongs to, if any.
  Canvas* canvas() const;
  // Screen pixel inside the rectangle (screen-space canvases).
  bool ContainsScreenPoint(const glm::vec2& px);
  // The pivot in screen pixels.
  glm::vec2 ScreenPosition();

  void Awake() override;

 private:
  glm::vec2 lastAnchored_{NAN, NAN};
  glm::vec3 lastLocal_{NAN, NAN, NAN};
};

// The size of the rectangle that children of `o` are laid out in.
glm::vec2 ParentRectSize(const Object* o);
glm::vec2 ParentRectMin(const Object* o);

}  // namespace md
