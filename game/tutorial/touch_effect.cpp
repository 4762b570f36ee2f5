#include "game/tutorial/touch_effect.h"

#include "engine/core/registry.h"

namespace md {

TouchEffect* TouchEffect::instance = nullptr;

void TouchEffect::Awake() {
  if (!instance) instance = this;
}

void TouchEffect::OnDestroy() {
  if (instance == this) instance = nullptr;
}

MD_REGISTER(TouchEffect) {
}

}  // namespace md
