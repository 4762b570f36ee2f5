#pragma once
// The hub of the stage flow: owns the stage events, runs the retry and the
// next-stage transitions with their physics resets, and stops game time while
// an interstitial is on screen.
#include <string>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "services/sdk/ads.h"

namespace md {

class GameEventManager : public Component {
 public:
  static GameEventManager* instance;

  BroadcastEvent<> clearStage;
  BroadcastEvent<> failStage;  // declared for failures; nothing raises it
  BroadcastEvent<> resetStage;
  float wait = 2.f;  // the retry lock
  bool isReset = false;
  int isCnt = 0;  // interstitial dismissals since the scene loaded

  void Awake() override;
  void OnDestroy() override;

  void OnClearStage();
  void OnFailStage(Object* _btn);
  void OnNextStage();
  // The ad SDK's interstitial callbacks (the ad unit and info are not used).
  void OnInterstitialDisplayed(const std::string& adUnitId, const sdk::AdInfo& info);
  void OnIntersitialDismissed(const std::string& adUnitId, const sdk::AdInfo& info);

  // Gravity of every stage: twice standard gravity.
  static constexpr float kStageGravity = -19.62f;
  static constexpr float kStageStep = 0.02f;

 private:
  Routine FailDelay();
};

// Between stages: hand freed heap memory back, so any pause falls here.
void ReclaimTransientMemory();

}  // namespace md
