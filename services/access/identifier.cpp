/*
 * Supplies the device's ids and keeps the custom user id and the tracking flag in the preference
 * store. initialize reaches RequestAdvertisingIDCallback on either path, through the platform's
 * answer or directly when the request is not accepted, so the owner is notified in both cases. The
 * advertising id itself lives only in memory and is asked for again in each run.
 */
#include "services/access/identifier.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "engine/platform/device.h"
#include "engine/platform/md5.h"
#include "engine/platform/wall_clock.h"
#include "engine/prefs/prefs.h"

namespace Vastel {

using md::PlayerPrefs;
namespace platform = md::platform;

Identifier::Identifier(OnIdentifierReady onIdentifierReady)
    : onIdentifierReady(std::move(onIdentifierReady)) {}

void Identifier::initialize() {
  // The answer can come after this returns and the lambda holds this object's address, so the
  // object has to outlive the request.
  const bool asked = platform::RequestAdvertisingIdentifierAsync(
      [this](const std::string& id, bool tracking, const std::string& error) {
        RequestAdvertisingIDCallback(id, tracking, error);
      });
  if (!asked) {
    RequestAdvertisingIDCallback(
        "", false,
        fmt::format("{0} does not support Advertising Identifiers.", platform::Platform().name));
  }
}

void Identifier::RequestAdvertisingIDCallback(const std::string& advertisingId, bool tracking,
                                              const std::string&) {
  forAdvertising = advertisingId;
  SetTrackingEnabled(tracking);
  isIdentifierReady = true;
  // Called last, so the listener can already read the new id, the tracking flag and the ready
  // state.
  if (onIdentifierReady) onIdentifierReady();
}

std::string Identifier::ForVendor() const {
  return platform::DeviceUniqueIdentifier();
}

bool Identifier::IsCustomUserForm(const std::string& id) {
  if (id.size() != 32) return false;
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string Identifier::CustomUser() const {
  if (PlayerPrefs::HasKey(Idcu)) {
    std::string id = PlayerPrefs::GetString(Idcu);
    if (IsCustomUserForm(id)) return id;
    // A damaged save: another id would be posted as this user's. The value
    // itself is never logged, only its length.
    spdlog::warn(
        "identifiers: the stored custom user id (\"{}\", {} characters) is not 32 lower-case "
        "hexadecimal digits; a new one is made",
        Idcu, id.size());
  }
  // The time makes each newly made id differ, so it is stored before it is returned; later calls
  // then find it and do not hash again.
  const int64_t now = platform::UnixSeconds(platform::WallNow());
  PlayerPrefs::SetString(Idcu, HashMd5(ForVendor() + std::to_string(now)));
  return PlayerPrefs::GetString(Idcu);
}

bool Identifier::TrackingEnabled() const {
  // With nothing stored, tracking reads as on; any stored value other than 1 reads as off.
  return PlayerPrefs::GetInt(trackingEnabled, 1) == 1;
}

void Identifier::SetTrackingEnabled(bool enabled) {
  PlayerPrefs::SetInt(trackingEnabled, enabled ? 1 : 0);
}

std::string Identifier::HashMd5(const std::string& strToEncrypt) {
  std::string hex = platform::Md5Hex(strToEncrypt);
  // Puts back leading zeros: 30 digits get two in front. A shorter id would fail IsCustomUserForm
  // and be replaced at every read.
  if (hex.size() < 32) hex.insert(0, 32 - hex.size(), '0');
  return hex;
}

}  // namespace Vastel
