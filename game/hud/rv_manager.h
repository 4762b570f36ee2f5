#pragma once
// The rewarded bonus: the swinging gauge that picks the coin multiplier. The
// gauge and the video flow come with the bonus screen.
#include "engine/core/component.h"

namespace md {

class RVManager : public Component {
 public:
  static RVManager* instance;
  Object* rvGetBtn = nullptr;
  int coinMulValue = 2;

  void Awake() override;
  void OnDestroy() override;
  void RVMove() {}
  void ResetRV() {}
  Object* GetRVBtn() const { return rvGetBtn; }
  int GetCoinMulValue() const { return coinMulValue; }
};

}  // namespace md
