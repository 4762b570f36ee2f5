#pragma once
// The cross-promotion list, a settings asset: config/<name>.json holds
//
//   {"list": [{"name": "Tower Tumble",
//              "videoClip": {"file": "assets/crosspromo/tower_tumble.png", "fps": 10},
//              "weight": 3,
//              "iosUrl": "https://...", "androidUrl": "https://..."}, ...]}
//
// A field of the wrong kind, a negative weight or a clip that cannot be
// loaded is reported (file, entry and field) and the field keeps its
// default: weight 1, no text, no clip. Entries stay in file order; the
// button drops the ones it cannot show or follow when it wakes.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "services/boot/video_and_url.h"

namespace Vastel {

class CPVideoList {
 public:
  static constexpr const char* kResourceName = "VideoList";

  std::vector<VideoAndUrl> list;

  int32_t count() const { return int32_t(list.size()); }
  // Throws std::out_of_range for a position outside 0..count-1.
  VideoAndUrl& operator[](int32_t index);
  const VideoAndUrl& operator[](int32_t index) const;

  // Reads config/<name>.json. Nothing, with the reason in `error` (naming
  // the file), when the file is missing, is not JSON, or has no "list" array.
  static std::optional<CPVideoList> Load(const std::string& name, std::string* error);
  // The same from a parsed document; `label` names it in messages.
  static std::optional<CPVideoList> FromJson(const nlohmann::json& doc, const std::string& label,
                                             std::string* error);
};

}  // namespace Vastel
