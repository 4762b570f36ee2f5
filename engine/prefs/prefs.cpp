#include "engine/prefs/prefs.h"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>
#include <unistd.h>
#include <fcntl.h>

namespace md {

namespace {
PreferenceStore* g_current = nullptr;
PreferenceStore& Fallback() {
  // Used only when no store was opened: values live in memory.
  static PreferenceStore s;
  return s;
}
PreferenceStore& Cur() { return g_current ? *g_current : Fallback(); }
}  // namespace

PreferenceStore* PreferenceStore::current() { return g_current; }
void PreferenceStore::SetCurrent(PreferenceStore* s) { g_current = s; }

bool PreferenceStore::Open(const std::filesystem::path& dir) {
  dir_ = dir;
  file_ = dir / "prefs.json";
  values_.clear();
  dirty_ = false;
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) return true;  // a fresh install

  std::string problem;
  nlohmann::json j;
  {
    std::ifstream in(file_, std::ios::binary);
    std::stringstream ss;
    if (!in) {
      problem = "cannot be read";
    } else {
      ss << in.rdbuf();
      try {
        j = nlohmann::json::parse(ss.str());
        if (!j.is_object()) problem = "is not a JSON object";
      } catch (const std::exception& e) {
        problem = std::string("is not valid JSON (") + e.what() + ")";
      }
    }
  }
  if (problem.empty()) {
    for (auto& [k, v] : j.items()) {
      if (v.is_number_integer() && v.get<int64_t>() >= INT32_MIN && v.get<int64_t>() <= INT32_MAX) {
        values_[k] = int32_t(v.get<int64_t>());
      } else if (v.is_string()) {
        values_[k] = v.get<std::string>();
      } else {
        problem = "holds a value of the wrong kind under '" + k + "'";
        values_.clear();
        break;
      }
    }
  }
  if (problem.empty()) return true;

  // Keep the unreadable file for inspection and start fresh.
  std::filesystem::path aside;
  for (int n = 1;; ++n) {
    aside = dir / ("prefs.json.corrupt-" + std::to_string(n));
    if (!std::filesystem::exists(aside, ec)) break;
  }
  std::filesystem::rename(file_, aside, ec);
  spdlog::warn("preferences: {} {}; kept as {} and starting with empty preferences", file_.string(),
               problem, ec ? std::string("(could not move it: ") + ec.message() + ")" : aside.string());
  return false;
}

int32_t PreferenceStore::GetInt(const std::string& key, int32_t def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  if (auto* v = std::get_if<int32_t>(&it->second)) return *v;
  return def;
}

void PreferenceStore::SetInt(const std::string& key, int32_t value) {
  values_[key] = value;
  dirty_ = true;
}

std::string PreferenceStore::GetString(const std::string& key, const std::string& def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  if (auto* v = std::get_if<std::string>(&it->second)) return *v;
  return def;
}

void PreferenceStore::SetString(const std::string& key, const std::string& value) {
  values_[key] = value;
  dirty_ = true;
}

bool PreferenceStore::HasKey(const std::string& key) const { return values_.count(key) > 0; }

void PreferenceStore::DeleteKey(const std::string& key) {
  values_.erase(key);
  dirty_ = true;
}

void PreferenceStore::DeleteAll() {
  values_.clear();
  dirty_ = true;
}

bool PreferenceStore::Save() {
  if (file_.empty()) return true;  // memory only
  nlohmann::json j = nlohmann::json::object();
  for (auto& [k, v] : values_) {
    if (auto* i = std::get_if<int32_t>(&v)) {
      j[k] = *i;
    } else {
      j[k] = std::get<std::string>(v);
    }
  }
  const std::string text = j.dump(2) + "\n";
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  const std::filesystem::path tmp = file_.string() + ".tmp";
  // Write the whole store to a temporary file, flush it to the disk, then
  // rename it over the old file: a failure at any point leaves the old file.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    spdlog::error("preferences not saved: cannot create {}: {}", tmp.string(), std::strerror(errno));
    return false;
  }
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      spdlog::error("preferences not saved: writing {} failed: {}", tmp.string(), std::strerror(errno));
      ::close(fd);
      std::filesystem::remove(tmp, ec);
      return false;
    }
    done += size_t(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    spdlog::error("preferences not saved: flushing {} failed: {}", tmp.string(), std::strerror(errno));
    std::filesystem::remove(tmp, ec);
    return false;
  }
  std::filesystem::rename(tmp, file_, ec);
  if (ec) {
    spdlog::error("preferences not saved: cannot replace {}: {}", file_.string(), ec.message());
    std::filesystem::remove(tmp, ec);
    return false;
  }
  dirty_ = false;
  return true;
}

int32_t PlayerPrefs::GetInt(const std::string& key, int32_t def) { return Cur().GetInt(key, def); }
void PlayerPrefs::SetInt(const std::string& key, int32_t value) { Cur().SetInt(key, value); }
std::string PlayerPrefs::GetString(const std::string& key, const std::string& def) {
  return Cur().GetString(key, def);
}
void PlayerPrefs::SetString(const std::string& key, const std::string& value) { Cur().SetString(key, value); }
bool PlayerPrefs::HasKey(const std::string& key) { return Cur().HasKey(key); }
void PlayerPrefs::DeleteAll() { Cur().DeleteAll(); }
bool PlayerPrefs::Save() { return Cur().Save(); }

}  // namespace md
