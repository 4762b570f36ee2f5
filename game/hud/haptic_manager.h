#pragma once
// Vibration: the switch kept in the preference store ("IsOnHaptic": 1 = off)
// and the three impact strengths.
#include "engine/core/component.h"

namespace md {

class HapticManager : public Component {
 public:
  static HapticManager* instance;
  bool isOnHaptic = true;

  void Awake() override;
  void OnDestroy() override;

  void OnHaptic();
  void OffHaptic();
  // 0 = light, 1 = medium, 2 = heavy impact; any other value, or switched
  // off, nothing.
  void HapticPoint(int strength);
};

}  // namespace md
