#pragma once
// The ad network that brought the install, kept in the preference store. It
// is ready as soon as it is initialised, with or without a stored network.
#include <functional>
#include <optional>
#include <string>

#include "services/access/network.h"

namespace Vastel {

class Referrer {
 public:
  using OnReferrerReady = std::function<void()>;

  static constexpr const char* referrer = "PREF_REFERRER";

  explicit Referrer(OnReferrerReady onReferrerReady);

  void initialize() { CompleteFind(); }
  void CompleteFind();
  bool IsReferrerReady() const { return isReferrerReady; }

  // The stored network, if any.
  std::optional<Vastel::Network> GetNetwork() const;
  // Stores a given network; an empty value changes nothing.
  void SetNetwork(std::optional<Vastel::Network> network);
  bool AlreadyHasReferrer() const { return GetNetwork().has_value(); }

  std::string ReferrerContent;  // reserved for the raw referrer text

 private:
  bool isReferrerReady = false;
  OnReferrerReady onReferrerReady;
};

}  // namespace Vastel
