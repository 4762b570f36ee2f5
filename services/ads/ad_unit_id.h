#pragma once
// The six ad unit ids (interstitial, rewarded and banner for iOS and for
// Android), a settings asset: a JSON file under config/ with these field
// names, each overridable by the environment ($MULTIDROP_AD_UNIT_AOS_IS,
// ..._AOS_RV, ..._AOS_BN, ..._IOS_IS, ..._IOS_RV, ..._IOS_BN). The default
// asset is config/AdUnitIDs.json.
#include <spdlog/spdlog.h>

#include <string>
#include <vector>

#include "engine/core/registry.h"

namespace Vastel {

class AdUnitID {
 public:
  static constexpr const char* kDefaultPath = "config/AdUnitIDs.json";

  // iOS Ad Unit IDs
  std::string iOS_IS_AdUnitID;  // "iOS Interstitial"
  std::string iOS_RV_AdUnitID;  // "iOS Rewarded"
  std::string iOS_BN_AdUnitID;  // "iOS Banner"
  // Android Ad Unit IDs
  std::string AOS_IS_AdUnitID;  // "Android Interstitial"
  std::string AOS_RV_AdUnitID;  // "Android Rewarded"
  std::string AOS_BN_AdUnitID;  // "Android Banner"

  // The ids of the running platform (iOS: the iOS_ fields; otherwise the
  // Android ones).
  std::string interstitialAdUnitId() const;
  std::string rewardedAdUnitId() const;
  std::string bannerAdUnitId() const;

  const std::string& path() const { return path_; }

  // Loads the asset at `path` (relative to the asset root), once per path;
  // nullptr with `error` naming the file and the fault when it cannot be used.
  static AdUnitID* Load(const std::string& path, std::string* error = nullptr);
  // Whether Load would succeed, touching nothing (safe off the main thread).
  static bool Check(const std::string& path, std::string* error);
  // The assets loaded so far in this run.
  static std::vector<AdUnitID*> Loaded();
  static void UnloadAll();

 private:
  std::string path_;
};

}  // namespace Vastel

namespace md {
// Scene field: the asset's path ("config/AdUnitIDs.json"). The path must be
// a text; the file is a settings file like the others: missing, broken or
// wrongly typed, it is reported and the field stays empty (the ad manager
// then skips the ads), and the scene loads.
template <>
struct FieldCodec<Vastel::AdUnitID*> {
  static void Read(const json& j, Vastel::AdUnitID*& out, FieldContext& ctx) {
    out = nullptr;
    if (j.is_null()) return;
    if (!j.is_string()) ctx.Fail("expected the path of an ad unit id settings file");
    // Validation may run on a loading thread: the file is read when the
    // scene is built, on the main thread.
    if (ctx.validating()) return;
    std::string error;
    out = Vastel::AdUnitID::Load(j.get<std::string>(), &error);
    if (!out)
      spdlog::warn("{}: {}.{}: {}; the field is left empty", ctx.file, ctx.typeName, ctx.fieldName,
                   error);
  }
};
}  // namespace md
