#include "services/sdk/overlay.h"

#include "engine/core/runtime.h"

namespace md::sdk {

namespace {
bool g_attached = false;
}

void StandInOverlay::SetAttached(bool attached) {
  g_attached = attached;
}
bool StandInOverlay::attached() {
  // Headless wins over an attached layer, so ads still close themselves there.
  return g_attached && !Settings().headless;
}

StandInOverlay::Providers& StandInOverlay::providers() {
  static Providers p;
  return p;
}

AdCard StandInOverlay::Ad() {
  return providers().ad ? providers().ad() : AdCard{};
}
BannerStrip StandInOverlay::Banner() {
  return providers().banner ? providers().banner() : BannerStrip{};
}
AudioAdButton StandInOverlay::AudioAd() {
  return providers().audioAd ? providers().audioAd() : AudioAdButton{};
}
ReviewCard StandInOverlay::Review() {
  return providers().review ? providers().review() : ReviewCard{};
}

void StandInOverlay::PressCloseAd() {
  if (providers().closeAd) providers().closeAd();
}
void StandInOverlay::AnswerReview(int stars) {
  if (providers().answerReview) providers().answerReview(stars);
}
void StandInOverlay::PressSkipAudioAd() {
  if (providers().skipAudioAd) providers().skipAudioAd();
}

}  // namespace md::sdk
