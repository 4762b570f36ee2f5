#pragma once
// Placeholder until the ad manager lands.
#include "engine/core/component.h"

namespace md {
class AdsManager : public Component {
 public:
  static inline AdsManager* instance = nullptr;
  bool IsInterstitialReady() { return false; }
};
}  // namespace md
