#pragma once
// What the local SDK stand-ins show in presentation mode, drawn with the UI
// module over everything else: the full-screen ad card (network, countdown,
// close button), the banner strip at the bottom, the audio ad's interact
// button and the review card. Made at start-up in a window (never when
// headless) on an object that survives scene loads; while it is enabled the
// stand-ins wait for the player's presses instead of closing themselves.
#include "engine/core/component.h"

namespace md {

class Text;

class StandInScreens : public Component {
 public:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Update() override;

  // Builds the object in the persistent scene (start-up hook).
  static StandInScreens* Create();

  static StandInScreens* instance;
  // The buttons a player presses to get past the cards: the ad's close button
  // (shown once it works) and the review card's "Not now"; null while hidden.
  Object* ShownAdClose() const;
  Object* ShownReviewDecline() const;

 private:
  Object* adCard_ = nullptr;
  Text* adTitle_ = nullptr;
  Text* adCountdown_ = nullptr;
  Text* adHint_ = nullptr;
  Object* adClose_ = nullptr;
  Object* banner_ = nullptr;
  Text* bannerText_ = nullptr;
  Object* audioButton_ = nullptr;
  Object* reviewCard_ = nullptr;
  Object* reviewNotNow_ = nullptr;
};

}  // namespace md
