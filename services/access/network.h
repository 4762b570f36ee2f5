#pragma once
// The ad networks that can bring an install. There is no member 0: an install
// without a known source has no value at all (std::optional<Network>).
#include <cstdint>

namespace Vastel {

enum class Network : int32_t {
  Facebook = 1,
  UnityAds = 2,
  YouAppi = 3,
  AppLovin = 4,
  Mintegral = 5,
  Vungle = 6,
  Admob = 7,
  IronSource = 8,
  AdColony = 9,
  Chartboost = 10,
  Fyber = 11,
  InMobi = 12,
  Tapjoy = 13,
};

}  // namespace Vastel
