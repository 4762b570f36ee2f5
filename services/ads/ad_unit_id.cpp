/*
 * Turns ad unit id files into AdUnitID objects and keeps one per path until UnloadAll. Check and
 * Load share ReadChecked, so they agree on which files are usable, but only Load adds to the list
 * behind Assets. The three getters choose between the iOS and Android fields by the running
 * platform.
 */
#include "services/ads/ad_unit_id.h"

#include <memory>

#include "engine/core/runtime.h"
#include "engine/platform/config.h"
#include "engine/platform/device.h"

namespace Vastel {

namespace platform = md::platform;

namespace {
// Each asset is held by its own unique_ptr, so its address stays the same while the vector grows
// and the pointers given out by Load and Loaded remain valid.
std::vector<std::unique_ptr<AdUnitID>>& Assets() {
  static std::vector<std::unique_ptr<AdUnitID>> a;
  return a;
}
bool IsIOS() {
  return platform::Platform().kind == platform::PlatformKind::kIOS;
}
}  // namespace

std::string AdUnitID::interstitialAdUnitId() const {
  return IsIOS() ? iOS_IS_AdUnitID : AOS_IS_AdUnitID;
}
std::string AdUnitID::rewardedAdUnitId() const {
  return IsIOS() ? iOS_RV_AdUnitID : AOS_RV_AdUnitID;
}
std::string AdUnitID::bannerAdUnitId() const {
  return IsIOS() ? iOS_BN_AdUnitID : AOS_BN_AdUnitID;
}

namespace {
// Reads and checks the file; `why` names what is wrong.
platform::SettingsFile ReadChecked(const std::string& path, std::string& why) {
  const auto& root = md::Settings().assetRoot;
  // Without an asset root the path is used as given.
  const auto file = root.empty() ? std::filesystem::path(path) : root / path;
  const platform::SettingsFile f = platform::SettingsFile::LoadPath(file);
  why.clear();
  if (!f.found()) {
    why = file.string() + ": no such ad unit id file";
  } else if (!f.ok()) {
    why = f.error();
  } else {
    for (auto& [key, value] : f.json().items()) {
      // Applies to every key in the file, known or not; the first value that is not a text ends
      // the check.
      if (!value.is_string()) {
        why = file.string() + ": \"" + key + "\" should be a text";
        break;
      }
    }
  }
  return f;
}
}  // namespace

bool AdUnitID::Check(const std::string& path, std::string* error) {
  std::string why;
  ReadChecked(path, why);
  // Also written on success, when it clears an older message; Load, by contrast, writes *error
  // only on failure.
  if (error) *error = why;
  return why.empty();
}

AdUnitID* AdUnitID::Load(const std::string& path, std::string* error) {
  for (auto& a : Assets()) {
    // Paths are compared as text. A match returns the asset as first loaded, without reading the
    // file or the environment again.
    if (a->path_ == path) return a.get();
  }
  std::string why;
  const platform::SettingsFile f = ReadChecked(path, why);
  if (!why.empty()) {
    if (error) *error = why;
    return nullptr;
  }
  auto a = std::make_unique<AdUnitID>();
  a->path_ = path;
  a->iOS_IS_AdUnitID = f.Text("iOS_IS_AdUnitID", "MULTIDROP_AD_UNIT_IOS_IS");
  a->iOS_RV_AdUnitID = f.Text("iOS_RV_AdUnitID", "MULTIDROP_AD_UNIT_IOS_RV");
  a->iOS_BN_AdUnitID = f.Text("iOS_BN_AdUnitID", "MULTIDROP_AD_UNIT_IOS_BN");
  a->AOS_IS_AdUnitID = f.Text("AOS_IS_AdUnitID", "MULTIDROP_AD_UNIT_AOS_IS");
  a->AOS_RV_AdUnitID = f.Text("AOS_RV_AdUnitID", "MULTIDROP_AD_UNIT_AOS_RV");
  a->AOS_BN_AdUnitID = f.Text("AOS_BN_AdUnitID", "MULTIDROP_AD_UNIT_AOS_BN");
  Assets().push_back(std::move(a));
  return Assets().back().get();
}

std::vector<AdUnitID*> AdUnitID::Loaded() {
  std::vector<AdUnitID*> out;
  for (auto& a : Assets()) out.push_back(a.get());
  return out;
}

// Pointers obtained from Load or Loaded must not be used after this.
void AdUnitID::UnloadAll() {
  Assets().clear();
}

}  // namespace Vastel
