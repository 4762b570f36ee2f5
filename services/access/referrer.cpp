/*
 * Keeps the install's network as an integer under one preference key and reports itself ready at
 * once, since nothing has to be waited for.
 */
#include "services/access/referrer.h"

#include "engine/prefs/prefs.h"

namespace Vastel {

using md::PlayerPrefs;

Referrer::Referrer(OnReferrerReady onReferrerReady) : onReferrerReady(std::move(onReferrerReady)) {}

void Referrer::CompleteFind() {
  // Set before the callback, whose handler in Sunlog checks IsReferrerReady.
  isReferrerReady = true;
  if (onReferrerReady) onReferrerReady();
}

std::optional<Network> Referrer::GetNetwork() const {
  if (!PlayerPrefs::HasKey(referrer)) return std::nullopt;
  return static_cast<Network>(PlayerPrefs::GetInt(referrer));
}

void Referrer::SetNetwork(std::optional<Network> network) {
  if (network) PlayerPrefs::SetInt(referrer, static_cast<int32_t>(*network));
}

}  // namespace Vastel
