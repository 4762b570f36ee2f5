#include "game/tutorial/touch_effect.h"

#include "engine/core/registry.h"
#include "engine/input/input.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace md {

TouchEffect* TouchEffect::instance = nullptr;

void TouchEffect::Awake() {
  if (!instance) instance = this;
  screenOffSet = glm::vec2(float(Screen::width()), float(Screen::height())) * 0.5f;
}

void TouchEffect::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void TouchEffect::OnTouchEffect() {
  if (!effect) return;
  auto* rt = effect->GetComponent<RectTransform>();
  if (!rt) return;
  // The offset from the screen's centre, in canvas units (the canvas is
  // scaled to the window); the marker's parent undoes the 1.1.
  const Canvas* canvas = rt->canvas();
  const float perUnit = canvas && canvas->scaleFactor() > 0 ? canvas->scaleFactor() : 1.f;
  rt->SetAnchoredPosition((Input::pointerPosition() - screenOffSet) * 1.1f / perUnit);
  if (effect->childCount() > 0) effect->child(0)->SetActive(true);
}

MD_REGISTER(TouchEffect) {
  t.Field("effect", &TouchEffect::effect);
  t.Op("OnTouchEffect", &TouchEffect::OnTouchEffect);
}

}  // namespace md
