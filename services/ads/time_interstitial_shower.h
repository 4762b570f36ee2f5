#pragma once
// Placeholder until interstitial pacing lands.
#include <string>

#include "engine/core/component.h"

namespace md {
class TimeInterstitialShower : public Component {
 public:
  static inline TimeInterstitialShower* instance = nullptr;
  bool CheckTimeAndShowInterstitial(const std::string&) { return false; }
};
}  // namespace md
