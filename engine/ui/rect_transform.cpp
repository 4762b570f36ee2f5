/*
 * Places UI elements by their anchors and converts between element, canvas and screen space. Sizes
 * are worked out on demand by climbing to the nearest ancestor with a rectangle, so they follow a
 * resized parent without a cache. Sync ties anchoredPosition to the transform's local position by
 * comparing both with the values it last stored, and the matrix methods call it on the way up, so
 * hit tests use settled positions.
 */
#include "engine/ui/rect_transform.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/registry.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"

namespace md {

namespace {

// The comparison is exact, and NaN equals nothing, so the NaN start values make the first Sync
// place the transform from anchoredPosition.
bool Same(const glm::vec2& a, const glm::vec2& b) {
  return a.x == b.x && a.y == b.y;
}
bool Same(const glm::vec3& a, const glm::vec3& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The nearest ancestor (or `o` itself) that defines a rectangle.
const Object* RectOwner(const Object* o) {
  for (; o; o = o->parent()) {
    if (o->GetComponent<Canvas>() || o->GetComponent<RectTransform>()) return o;
  }
  return nullptr;
}

}  // namespace

glm::vec2 ParentRectSize(const Object* o) {
  const Object* p = RectOwner(o ? o->parent() : nullptr);
  if (!p) return {float(Screen::width()), float(Screen::height())};
  if (const Canvas* c = p->GetComponent<Canvas>()) return c->size();
  return p->GetComponent<RectTransform>()->size();
}

glm::vec2 ParentRectMin(const Object* o) {
  const Object* p = RectOwner(o ? o->parent() : nullptr);
  if (!p) return {0, 0};
  if (const Canvas* c = p->GetComponent<Canvas>()) return -0.5f * c->size();
  const RectTransform* rt = p->GetComponent<RectTransform>();
  return -rt->pivot * rt->size();
}

glm::vec2 RectTransform::size() const {
  // Anchors from 0 to 1 in a parent 1080 wide with sizeDelta.x of -40 give a width of 1040; equal
  // anchors leave just sizeDelta.
  return (anchorMax - anchorMin) * ParentRectSize(gameObject()) + sizeDelta;
}

glm::vec2 RectTransform::AnchorReference() const {
  const glm::vec2 ps = ParentRectSize(gameObject()), pm = ParentRectMin(gameObject());
  const glm::vec2 lo = pm + anchorMin * ps, hi = pm + anchorMax * ps;
  // In a parent 200 wide with a centred pivot, pm.x is -100; anchors 0.25 and 0.75 give -50 and
  // 50, and a pivot.x of 0 picks -50.
  return lo + (hi - lo) * pivot;
}

void RectTransform::Sync() {
  // A canvas places itself (screen canvases fill the screen, world canvases
  // stand where their transform puts them).
  if (gameObject()->GetComponent<Canvas>()) return;
  const glm::vec2 ref = AnchorReference();
  glm::vec3 lp = transform().localPosition();
  // Tested first, so anchoredPosition wins when both it and the transform have changed since the
  // last Sync.
  if (!Same(anchoredPosition, lastAnchored_)) {
    // Set through anchoredPosition (scene data, code, a tween).
    lp.x = ref.x + anchoredPosition.x;
    lp.y = ref.y + anchoredPosition.y;
  } else if (!Same(lp, lastLocal_)) {
    // The transform was moved.
    anchoredPosition = glm::vec2(lp) - ref;
  } else {
    // Nothing moved; the parent may have changed size.
    lp.x = ref.x + anchoredPosition.x;
    lp.y = ref.y + anchoredPosition.y;
  }
  transform().SetLocalPosition(lp);
  lastAnchored_ = anchoredPosition;
  lastLocal_ = lp;
}

glm::vec2 RectTransform::GetAnchoredPosition() {
  Sync();
  return anchoredPosition;
}

void RectTransform::SetAnchoredPosition(const glm::vec2& p) {
  anchoredPosition = p;
  // NaN forces Sync into its first branch. Without it, setting the same value again after the
  // transform had moved would count as no change, and the move would overwrite p.
  lastAnchored_ = glm::vec2(NAN);
  Sync();
}

void RectTransform::Awake() {
  Sync();
}

Canvas* RectTransform::canvas() const {
  Canvas* found = nullptr;
  // The climb goes on past the first canvas found, so the outermost one is returned.
  for (const Object* o = gameObject(); o; o = o->parent()) {
    if (Canvas* c = o->GetComponent<Canvas>()) found = c;
  }
  return found;
}

glm::mat4 RectTransform::CanvasMatrix() {
  // Walk up to the canvas, multiplying the local matrices of the elements.
  glm::mat4 m(1);
  for (Object* o = gameObject(); o; o = o->parent()) {
    if (o->GetComponent<Canvas>()) break;
    if (RectTransform* rt = o->GetComponent<RectTransform>()) {
      // Child before parent works here because an element's place depends on its ancestors' sizes
      // and pivots, not on their positions.
      rt->Sync();
      const Transform& t = o->transform();
      const glm::mat4 local = glm::translate(glm::mat4(1), t.localPosition()) *
                              glm::mat4_cast(t.localRotation()) *
                              glm::scale(glm::mat4(1), t.localScale());
      m = local * m;
    }
  }
  return m;
}

glm::mat4 RectTransform::ToScreenOrWorld() {
  Canvas* c = canvas();
  const glm::mat4 root = c ? c->CanvasToScreenOrWorld() : glm::mat4(1);
  return root * CanvasMatrix();
}

bool RectTransform::ContainsScreenPoint(const glm::vec2& px) {
  // Taking the pixel back into element space lets a plain box test handle rotation and scale. The
  // edges count as inside; masks and groups are not considered.
  const glm::mat4 inv = glm::inverse(ToScreenOrWorld());
  const glm::vec4 p = inv * glm::vec4(px, 0, 1);
  const glm::vec2 lo = rectMin(), hi = lo + size();
  return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y;
}

glm::vec2 RectTransform::ScreenPosition() {
  return glm::vec2(ToScreenOrWorld() * glm::vec4(0, 0, 0, 1));
}

MD_REGISTER(RectTransform) {
  t.Field("anchorMin", &RectTransform::anchorMin);
  t.Field("anchorMax", &RectTransform::anchorMax);
  t.Field("pivot", &RectTransform::pivot);
  t.Field("anchoredPosition", &RectTransform::anchoredPosition);
  t.Field("sizeDelta", &RectTransform::sizeDelta);
}

}  // namespace md
