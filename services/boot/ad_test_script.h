#pragma once
// The developers' ad test panel: five buttons that call the ad and analytics
// operations directly. The panel exists only in runs started with
// --dev-panel; in any other run it removes its object when it wakes.
#include <cstdint>

#include "engine/core/component.h"

namespace md {

class AdTestScript : public Component {
 public:
  void Awake() override;

  void OnClickIS();
  void OnClickRV();
  void OnClickBanner();
  void TryStage(int stageNum);
  void ClearStage(int stageNum);
};

}  // namespace md
