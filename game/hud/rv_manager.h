#pragma once
// The rewarded bonus: the swinging gauge that picks the coin multiplier. The
// gauge and the video flow come with the bonus screen.
#include "engine/core/component.h"

namespace md {

class RVManager : public Component {
 public:
  static RVManager* instance;
  int coinMulValue = 2;
  bool isClick = false;

  void Awake() override;
  void OnDestroy() override;
  void RVMove() {}
  void ResetRV() { isClick = false; }
  // The bonus button. Without a swinging gauge (or a ready video) a tap only
  // uses the button up for this clear screen; the next button comes as usual.
  void GetRVBtn() { isClick = true; }
  int GetCoinMulValue() const { return coinMulValue; }
};

}  // namespace md
