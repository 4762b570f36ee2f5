/*
 * Holds one JSON settings object and answers typed lookups on it. A lookup tries its environment
 * variable first, then the value at the key's path, then the caller's default. A missing,
 * unreadable or malformed file leaves data_ as the empty object, so lookups still work and fall
 * through to the environment and defaults; a caller that cares tests ok().
 */
#include "engine/platform/config.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <cstdlib>

#include "engine/core/file_read.h"
#include "engine/core/json_read.h"
#include "engine/core/runtime.h"

namespace md::platform {

namespace fs = std::filesystem;

fs::path ConfigDir() {
  const fs::path& root = Settings().assetRoot;
  return root.empty() ? fs::path("config") : root / "config";
}

SettingsFile SettingsFile::Load(const std::string& name) {
  return LoadPath(ConfigDir() / (name + ".json"));
}

SettingsFile SettingsFile::LoadPath(const fs::path& file) {
  SettingsFile s;
  s.label_ = file.string();
  const FileRead read = ReadFileLimited(file, kSettingsFileLimit);
  if (read.outcome == FileRead::kMissing) {
    spdlog::info("settings: {} not found; using defaults and the environment", s.label_);
    return s;
  }
  // Set before the outcome is tested, so a file that exists but cannot be read reports found()
  // true and ok() false, while a missing one reports the reverse.
  s.found_ = true;
  if (!read.ok()) {
    s.error_ = s.label_ + ": " + read.why;
    return s;
  }
  try {
    nlohmann::json j = ParseJsonLimited(read.text);
    if (!j.is_object()) {
      s.error_ = s.label_ + ": expected a JSON object at the top level";
      return s;
    }
    s.data_ = std::move(j);
  } catch (const JsonError& e) {
    s.error_ = e.Describe(s.label_);
  }
  return s;
}

SettingsFile SettingsFile::FromJson(const nlohmann::json& j, const std::string& label) {
  SettingsFile s;
  s.label_ = label;
  s.found_ = true;
  if (j.is_object()) {
    s.data_ = j;
  } else {
    s.error_ = label + ": expected a JSON object at the top level";
  }
  return s;
}

// Walks one object level per path part: "a/b" takes "a" from the root, then "b" inside it. Arrays
// cannot be entered. The result points into data_.
const nlohmann::json* SettingsFile::Find(const std::string& key) const {
  const nlohmann::json* cur = &data_;
  size_t start = 0;
  while (true) {
    const size_t slash = key.find('/', start);
    const std::string part =
        key.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!cur->is_object()) return nullptr;
    auto it = cur->find(part);
    if (it == cur->end()) return nullptr;
    cur = &*it;
    if (slash == std::string::npos) return cur;
    start = slash + 1;
  }
}

namespace {
const char* Env(const std::string& name) {
  // An empty name means the value has no environment override, as in the shorter NumberInRange.
  if (name.empty()) return nullptr;
  const char* v = std::getenv(name.c_str());
  return v && *v ? v : nullptr;
}
}  // namespace

std::string SettingsFile::Text(const std::string& key, const std::string& env,
                               const std::string& def) const {
  if (const char* v = Env(env)) return v;
  const nlohmann::json* j = Find(key);
  // An explicit null counts as absent and gives the default without a warning.
  if (!j || j->is_null()) return def;
  if (!j->is_string()) {
    spdlog::warn("settings: {}: \"{}\" should be a text; using the default", label_, key);
    return def;
  }
  return j->get<std::string>();
}

double SettingsFile::Number(const std::string& key, const std::string& env, double def) const {
  if (const char* v = Env(env)) {
    char* end = nullptr;
    const double d = std::strtod(v, &end);
    // The whole text must parse: "12ms" stops at 'm' and is refused, as are "inf" and "nan". A
    // refused variable falls through to the file's value.
    if (end && end != v && *end == '\0' && std::isfinite(d)) return d;
    spdlog::warn("settings: ${}='{}' is not a number; ignored", env, v);
  }
  const nlohmann::json* j = Find(key);
  if (!j || j->is_null()) return def;
  if (!j->is_number()) {
    spdlog::warn("settings: {}: \"{}\" should be a number; using the default {}", label_, key, def);
    return def;
  }
  return j->get<double>();
}

double SettingsFile::NumberInRange(const std::string& key, double def, double lo, double hi) const {
  return NumberInRange(key, "", def, lo, hi);
}

double SettingsFile::NumberInRange(const std::string& key, const std::string& env, double def,
                                   double lo, double hi) const {
  const double x = Number(key, env, def);
  // Phrased as a negated range test because comparisons with NaN are false, so NaN is refused too.
  if (!(x >= lo && x <= hi)) {
    spdlog::error("settings: {}: \"{}\" = {} is outside {}..{}; using {}", label_, key, x, lo, hi,
                  def);
    return def;
  }
  return x;
}

std::string MaskSecret(const std::string& secret) {
  if (secret.empty()) return "(empty)";
  // Below 16 characters nothing is revealed, since four would be a large share of a short secret.
  const size_t shown = secret.size() >= 16 ? 4 : 0;
  return secret.substr(0, shown) + "…(" + std::to_string(secret.size()) + " characters)";
}

}  // namespace md::platform
