/*
 * At a press, Update has TouchEffect place the marker, then restarts a single tween on the
 * marker's first child, whose scale drives both its size and its fade.
 */
#include "game/tutorial/touch_control.h"

#include "engine/core/manager.h"
#include "engine/core/registry.h"
#include "engine/input/input.h"
#include "engine/ui/graphic.h"
#include "game/tutorial/touch_effect.h"

namespace md {

void TouchControl::Update() {
  TouchEffect* fx = Find<TouchEffect>();
  if (!Input::GetPointerDown() || !fx || !fx->effect) return;
  fx->OnTouchEffect();
  if (fx->effect->childCount() == 0) return;
  Object* ring = fx->effect->child(0);
  auto* g = ring->GetComponent<Graphic>();
  // Without this, a quick second press would leave two tweens writing to the ring, and the older
  // one would hide it early on completing.
  if (ring_) ring_.Kill();
  ring->transform().SetLocalScale(glm::vec3(0.3f));
  if (g) g->SetAlpha(0.9f);
  Transform* t = &ring->transform();
  ring_ = tw::To([t] { return t->localScale().x; },
                 [t, g](float s) {
                   t->SetLocalScale(glm::vec3(s));
                   // Scale 0.3 gives alpha 0.9, matching the value set above; 0.75 gives 0.45 and
                   // 1.2 gives 0.
                   if (g) g->SetAlpha(0.9f * (1.2f - s) / 0.9f);
                 },
                 1.2f, ringTime, life(), t)
              .SetEase(Ease::OutQuad)
              .SetRealTime(true)
              .OnComplete([ring] { ring->SetActive(false); });
}

MD_REGISTER(TouchControl) {
  t.Field("ringTime", &TouchControl::ringTime);
}

}  // namespace md
