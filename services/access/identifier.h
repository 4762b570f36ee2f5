#pragma once
// The device's identifiers: the platform's unique device identifier, the
// advertising identifier with its tracking flag (asked of the platform
// asynchronously), and the custom user id made once per installation. None of
// them is ever written to the log.
#include <functional>
#include <optional>
#include <string>

namespace Vastel {

class Identifier {
 public:
  using OnIdentifierReady = std::function<void()>;

  static constexpr const char* Idcu = "PREF_IDCU";
  static constexpr const char* trackingEnabled = "PREF_TRACKING_ENABLED";

  explicit Identifier(OnIdentifierReady onIdentifierReady);

  // Starts the advertising-identifier request. A platform without
  // advertising identifiers answers at once: empty id, tracking off.
  void initialize();

  bool IsIdentifierReady() const { return isIdentifierReady; }
  // The platform's unique device identifier, read each time.
  std::string ForVendor() const;
  std::string ForAdvertising() const { return forAdvertising.value_or(""); }
  // 32 lower-case hex digits: MD5 of the device identifier followed by the
  // UTC Unix time in seconds at creation; made on first read and kept in the
  // preference store. A stored one of another form (empty, too long, not
  // hexadecimal) is replaced by a new one, with a warning.
  std::string CustomUser() const;
  static bool IsCustomUserForm(const std::string& id);

  bool TrackingEnabled() const;
  void SetTrackingEnabled(bool enabled);

 private:
  void RequestAdvertisingIDCallback(const std::string& advertisingId, bool trackingEnabled,
                                    const std::string& errorMsg);
  static std::string HashMd5(const std::string& strToEncrypt);

  bool isIdentifierReady = false;
  OnIdentifierReady onIdentifierReady;
  std::optional<std::string> forAdvertising;
};

}  // namespace Vastel
