#pragma once
// Placeholder until the audio ads land.
#include "engine/core/component.h"

namespace md {
class AudioAdsManager : public Component {
 public:
  static inline AudioAdsManager* instance = nullptr;
  void CustomShowAudioAd() {}
};
}  // namespace md
