/*
 * Turns a settings file into the cross-promotion list. Load reads the file and hands the document
 * to FromJson, which builds one entry per object with the help of ReadText and ReadClip. A
 * document of the wrong shape fails as a whole with a reason in `error`, while a bad entry or
 * field costs a warning and reading goes on.
 */
#include "services/boot/cp_video_list.h"

#include <spdlog/spdlog.h>

#include <stdexcept>

#include "engine/core/log.h"
#include "engine/platform/config.h"
#include "engine/render/video_clip.h"

namespace Vastel {

namespace {

using nlohmann::json;

constexpr float kDefaultFrameRate = 12.f;

// A text field; another kind is reported and leaves the default.
void ReadText(const json& e, const char* key, std::string& out, const std::string& where) {
  // Must come first: indexing a const json object with an absent key is undefined in
  // nlohmann::json.
  if (!e.contains(key)) return;
  if (e[key].is_string()) {
    out = e[key].get<std::string>();
  } else {
    spdlog::warn("{}: \"{}\" must be a text; ignored", where, key);
  }
}

md::VideoClip* ReadClip(const json& e, const std::string& where) {
  // An absent or null clip is allowed and gives no warning.
  if (!e.contains("videoClip") || e["videoClip"].is_null()) return nullptr;
  const json& c = e["videoClip"];
  if (!c.is_object() || !c.contains("file") || !c["file"].is_string()) {
    spdlog::warn(
        "{}: \"videoClip\" must be {{\"file\": \"<png strip>\", \"fps\": <frames a second>}}; no "
        "clip",
        where);
    return nullptr;
  }
  float fps = kDefaultFrameRate;
  if (c.contains("fps")) {
    // The type is tested first because get<double>() throws on a non-number. A rate of 120 is
    // kept; 0 or 121 falls back to 12.
    if (c["fps"].is_number() && c["fps"].get<double>() > 0 && c["fps"].get<double>() <= 120) {
      fps = c["fps"].get<float>();
    } else {
      spdlog::warn("{}: \"videoClip\".\"fps\" must be a number above 0 and at most 120; using {}",
                   where, kDefaultFrameRate);
    }
  }
  std::string error;
  md::VideoClip* clip = md::VideoClipLibrary::Get().Load(c["file"].get<std::string>(), fps, &error);
  if (!clip) spdlog::warn("{}: video clip: {}", where, md::LogValue(error));
  return clip;
}

}  // namespace

VideoAndUrl& CPVideoList::operator[](int32_t index) {
  // Checked while still signed, so -1 is caught before the cast to size_t. With three entries,
  // index 3 throws and the message says 0..2.
  if (index < 0 || index >= count())
    throw std::out_of_range("CPVideoList: index " + std::to_string(index) + " outside 0.." +
                            std::to_string(count() - 1));
  return list[size_t(index)];
}

const VideoAndUrl& CPVideoList::operator[](int32_t index) const {
  // The other overload changes nothing in the list, so it can do the range check for both.
  return const_cast<CPVideoList&>(*this)[index];
}

std::optional<CPVideoList> CPVideoList::Load(const std::string& name, std::string* error) {
  const md::platform::SettingsFile file = md::platform::SettingsFile::Load(name);
  if (!file.ok()) {
    if (error) *error = file.error();
    return std::nullopt;
  }
  if (!file.found()) {
    if (error) *error = file.label() + ": no such file";
    return std::nullopt;
  }
  return FromJson(file.json(), file.label(), error);
}

std::optional<CPVideoList> CPVideoList::FromJson(const json& doc, const std::string& label,
                                                 std::string* error) {
  // An empty array passes and gives an empty list, not a failure.
  if (!doc.is_object() || !doc.contains("list") || !doc["list"].is_array()) {
    if (error) *error = label + ": expected an object with a \"list\" array of entries";
    return std::nullopt;
  }
  CPVideoList out;
  int index = 0;
  for (const json& e : doc["list"]) {
    // Skipped entries are counted too, so the number in a message is the position in the file,
    // from 0.
    const std::string at = label + ": list[" + std::to_string(index++) + "]";
    if (!e.is_object()) {
      spdlog::warn("{}: not an object; skipped", at);
      continue;
    }
    VideoAndUrl entry;
    ReadText(e, "name", entry.name, at);
    const std::string where = entry.name.empty() ? at : at + " (" + md::LogValue(entry.name) + ")";
    ReadText(e, "iosUrl", entry.iosUrl, where);
    ReadText(e, "androidUrl", entry.androidUrl, where);
    if (e.contains("weight")) {
      // Both ends are accepted, and 0 is a valid weight. For -1 or a text, the entry keeps its
      // initial weight of 1.
      if (e["weight"].is_number() && e["weight"].get<double>() >= 0 &&
          e["weight"].get<double>() <= 1e6) {
        entry.weight = e["weight"].get<float>();
      } else {
        spdlog::warn("{}: \"weight\" must be a number from 0 to 1000000; using 1", where);
      }
    }
    entry.videoClip = ReadClip(e, where);
    // An entry without a clip or a link is still added here.
    out.list.push_back(std::move(entry));
  }
  return out;
}

}  // namespace Vastel
