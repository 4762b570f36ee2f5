#pragma once
// The skin store's manager: the operations the stage flow calls.
#include "engine/core/component.h"

namespace md {

class StoreManager : public Component {
 public:
  static StoreManager* instance;
  void Awake() override;
  void OnDestroy() override;
  // Gives skin 1 and shows the store's red dot.
  void NewSkinRedDot(bool on);
  // The HUD opens and closes the store screen; the store fills it.
  void OnStoreSet() {}
  void OffStoreSet() {}
};

}  // namespace md
