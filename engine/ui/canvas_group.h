#pragma once
// CanvasGroup: alpha multiplies every graphic below it; interactable and
// blocksRaycasts switch off the buttons and the pointer blocking below it.
// The UI system reads it as it draws and hit-tests.
//
// Scene fields: alpha, interactable, blocksRaycasts.
#include "engine/core/component.h"

namespace md {

class CanvasGroup : public Component {
 public:
  float alpha = 1.f;
  bool interactable = true;
  bool blocksRaycasts = true;
};

}  // namespace md
