/*
 * Exposes CanvasGroup's opacity and input switches as scene fields; there is no logic here.
 */
#include "engine/ui/canvas_group.h"

#include "engine/core/registry.h"

namespace md {

MD_REGISTER(CanvasGroup) {
  t.Field("alpha", &CanvasGroup::alpha);
  t.Field("interactable", &CanvasGroup::interactable);
  t.Field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
}

}  // namespace md
