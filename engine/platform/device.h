#pragma once
// Who and where this device is: the platform kind and package id (settings:
// config/platform.json, or the environment: <prefix>PLATFORM and
// <prefix>PACKAGE_ID with the program's variable prefix), the
// device's unique identifier, the advertising identifier and the region.
#include <cstddef>
#include <functional>
#include <string>

namespace md::platform {

enum class PlatformKind { kAndroid, kIOS, kDesktop };

struct PlatformInfo {
  PlatformKind kind = PlatformKind::kDesktop;
  std::string name;       // "Android", "iOS", "Linux"
  std::string packageId;  // the application's package identifier
};

// Read once from the settings; a bad platform value is reported and the
// desktop kind is kept.
const PlatformInfo& Platform();
// Re-reads the settings (tests, after changing the environment).
void ReloadPlatform();

// A random UUID made once and kept in <data dir>/device-id. A file that does
// not hold a UUID (or is not a regular file, or is too big) is moved aside
// (device-id.corrupt) with a warning and a new id is made. Never written to
// the log.
std::string DeviceUniqueIdentifier();
// What the device-id file may hold: one line of 36 characters, with room for
// what an editor adds. A bigger file is kept aside like one without a UUID.
inline constexpr size_t kDeviceIdFileLimit = 4096;
// Formats 128 bits as a lower-case 8-4-4-4-12 version-4 UUID.
std::string FormatUuid(uint64_t hi, uint64_t lo);
bool IsUuid(const std::string& s);

// The answer of the advertising-identifier query: (identifier, tracking
// enabled, error text), delivered on the main thread.
using AdvertisingIdCallback = std::function<void(const std::string&, bool, const std::string&)>;
// False when the platform has no advertising identifiers (the desktop): the
// callback is then never called.
bool RequestAdvertisingIdentifierAsync(AdvertisingIdCallback callback);

// The device's region as an upper-case two-letter code from the locale
// (LC_ALL, LC_MESSAGES, LANG: "en_US.UTF-8" gives "US"); "ZZ" (unknown region)
// when the locale names none.
std::string RegionCode();
// The same rule on one locale text, for tests.
std::string RegionFromLocale(const std::string& locale);

}  // namespace md::platform
