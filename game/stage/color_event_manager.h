#pragma once
// Owns the colour-change event: raised at every ball colour switch, heard by
// every enabled gate.
#include "engine/core/component.h"
#include "engine/core/event.h"

namespace md {

class ColorEventManager : public Component {
 public:
  static ColorEventManager* instance;
  BroadcastEvent<> ChangeColor;

  void Awake() override;
  void OnDestroy() override;
  // For scene bindings; nothing in the game calls it.
  void OnChangeColor() { ChangeColor.Invoke(); }
};

}  // namespace md
