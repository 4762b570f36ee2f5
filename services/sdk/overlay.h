#pragma once
// What the local stand-ins put on the screen, for the presentation layer to
// draw: the full-screen ad card with its countdown and close button, the
// banner strip at the bottom, the audio ad's interact button and the review
// card. The presentation layer attaches while it draws them and forwards the
// player's presses. When nothing is attached (headless runs, or a window
// without the overlay) the stand-ins close their screens themselves: an ad
// after its length of real time, the review card at once.
#include <string>

#include "engine/core/color.h"
#include "services/sdk/ads.h"

namespace md::sdk {

struct AdCard {
  bool showing = false;
  AdFormat format = AdFormat::kInterstitial;
  std::string network;
  double secondsLeft = 0;  // countdown to the end of the ad
  bool canClose =
      false;  // the close button works (rewarded: any time, without reward before the end)
};

struct BannerStrip {
  bool visible = false;  // a strip at the bottom centre
  std::string network;
};

enum class ScreenCorner { kTopLeft, kTopRight, kBottomLeft, kBottomRight };

struct AudioAdButton {
  bool playing = false;
  ScreenCorner corner = ScreenCorner::kTopLeft;
  float xOffset = 0, yOffset = 0, size = 64;  // reference-canvas pixels
  Color color{1, 1, 1, 1};
  bool skippable = false;
  bool muted = false;
  double secondsLeft = 0;
};

struct ReviewCard {
  bool showing = false;  // "Enjoying multidrop?" with five stars and "Not now"
};

class StandInOverlay {
 public:
  // The presentation layer draws the stand-ins' screens and forwards presses.
  static void SetAttached(bool attached);
  // Whether presses will come: never in headless runs.
  static bool attached();

  static AdCard Ad();
  static BannerStrip Banner();
  static AudioAdButton AudioAd();
  static ReviewCard Review();

  // The close button of the ad card.
  static void PressCloseAd();
  // A star rating 1-5, or 0 for "Not now".
  static void AnswerReview(int stars);
  // The skip button of the audio ad (when skippable).
  static void PressSkipAudioAd();

  // Written by the stand-ins.
  struct Providers {
    AdCard (*ad)() = nullptr;
    void (*closeAd)() = nullptr;
    BannerStrip (*banner)() = nullptr;
    AudioAdButton (*audioAd)() = nullptr;
    void (*skipAudioAd)() = nullptr;
    ReviewCard (*review)() = nullptr;
    void (*answerReview)(int) = nullptr;
  };
  static Providers& providers();
};

}  // namespace md::sdk
