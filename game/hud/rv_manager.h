#pragma once
// The rewarded bonus of the clear screen: an arrow swings over one of three
// gauge pictures until the player takes the bonus; the zone under the arrow
// gives the coin multiplier (2, 3 or 5), then a rewarded video is asked for.
// If no reward comes, the next button returns 3 s after the request.
// Children of its object: 0 to 2 the gauges, 3 the arrow. While the arrow
// swings, the bonus button's label shows the coins of the zone under it, and
// a tick sounds as the arrow passes into another zone.
#include <glm/gtc/quaternion.hpp>

#include "engine/core/component.h"
#include "engine/tween/tween.h"

namespace md {

class Text;

class RVManager : public Component {
 public:
  static RVManager* instance;

  Object* arrow = nullptr;
  float wait = 0.5f;       // from taking the bonus to the video request
  float cancleWait = 3.f;  // from the request to the next button's return
  TweenRef arrowTw;
  int coinMulValue = 2;
  int gaugeNum = 0;
  bool isClick = false;
  glm::quat startArrowRot{1, 0, 0, 0};
  Text* rewardText = nullptr;  // the bonus button's label

  void Awake() override;
  void OnDestroy() override;
  void LateUpdate() override;

  void RVMove();
  void GetRVBtn();
  int GetCoinMulValue() const { return coinMulValue; }
  void ResetRV();

  // The multiplier of gauge 0..2 for an arrow at z degrees (0 to 360).
  static int ZoneValue(int gauge, float z);
  // The multiplier under the arrow where it stands now.
  int CurrentZoneValue() const;

 private:
  Routine RVDelay();
  void ShowReward(int mul);
  int shownZone_ = 0;  // the zone value the label shows; 0: none yet
};

}  // namespace md
