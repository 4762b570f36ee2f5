#include "engine/prefs/prefs.h"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>
#include <vector>

#include "engine/core/atomic_file.h"
#include "engine/core/json_read.h"

namespace md {

namespace {
PreferenceStore* g_current = nullptr;
PreferenceStore& Fallback() {
  // Used only when no store was opened: values live in memory.
  static PreferenceStore s;
  return s;
}
PreferenceStore& Cur() {
  return g_current ? *g_current : Fallback();
}
}  // namespace

PreferenceStore* PreferenceStore::current() {
  return g_current;
}
void PreferenceStore::SetCurrent(PreferenceStore* s) {
  g_current = s;
}

namespace {

constexpr int kKeptCorruptCopies = 5;

// Reads the whole file; false with `error` set when it cannot be read (no
// permission, an I/O error): that says nothing about what the file holds.
bool ReadWhole(const std::filesystem::path& file, std::string& text, std::string& error) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buf, size_t(n));
  }
  ::close(fd);
  return true;
}

// The numbers of the prefs.json.corrupt-<n> copies in `dir`, lowest first.
std::vector<int> CorruptCopies(const std::filesystem::path& dir) {
  std::vector<int> found;
  std::error_code ec;
  const std::string prefix = "prefs.json.corrupt-";
  for (auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string num = name.substr(prefix.size());
    if (num.empty() || num.size() > 9 || num.find_first_not_of("0123456789") != std::string::npos)
      continue;
    found.push_back(std::stoi(num));
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Keeps the damaged file for inspection as the next prefs.json.corrupt-<n>
// (moved, or copied when the store goes on with what it could read), and
// only the last few such copies. Returns the copy's name, or why it failed.
std::string KeepAside(const std::filesystem::path& dir, const std::filesystem::path& file,
                      bool move) {
  std::vector<int> copies = CorruptCopies(dir);
  const int next = copies.empty() ? 1 : copies.back() + 1;
  const std::filesystem::path aside = dir / ("prefs.json.corrupt-" + std::to_string(next));
  std::error_code ec;
  if (move) {
    std::filesystem::rename(file, aside, ec);
  } else {
    std::filesystem::copy_file(file, aside, std::filesystem::copy_options::none, ec);
  }
  if (ec) return "(could not keep it: " + ec.message() + ")";
  copies.push_back(next);
  for (size_t i = 0; i + kKeptCorruptCopies < copies.size(); ++i) {
    std::filesystem::remove(dir / ("prefs.json.corrupt-" + std::to_string(copies[i])), ec);
  }
  return aside.string();
}

std::string Shown(const nlohmann::json& v) {
  std::string s = v.dump();
  if (s.size() > 40) s = s.substr(0, 37) + "...";
  return s;
}

}  // namespace

bool PreferenceStore::Open(const std::filesystem::path& dir) {
  dir_ = dir;
  file_ = dir / "prefs.json";
  values_.clear();
  dirty_ = false;
  unreadable_ = false;
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec) && !ec) return true;  // a fresh install

  std::string text, readError;
  if (ec || !ReadWhole(file_, text, readError)) {
    // Not corrupt: the save may be fine and readable next time. Keep it where
    // it is, and never write over it in this run.
    unreadable_ = true;
    spdlog::error(
        "preferences: {} cannot be read ({}); it is left as it is, this run starts from the "
        "defaults and saves nothing over it",
        file_.string(), ec ? ec.message() : readError);
    return false;
  }

  nlohmann::json j;
  std::string problem;
  try {
    j = ParseJsonLimited(text);
    if (!j.is_object()) problem = "is not a JSON object";
  } catch (const std::exception& e) {
    problem = std::string("is not valid JSON (") + e.what() + ")";
  }
  if (!problem.empty()) {
    // Nothing in it can be trusted: keep it for inspection and start fresh.
    const std::string kept = KeepAside(dir, file_, true);
    spdlog::warn("preferences: {} {}; kept as {} and starting with empty preferences",
                 file_.string(), problem, kept);
    return false;
  }

  // Read what can be read: a value of the wrong kind or range reads as absent.
  bool dropped = false;
  for (auto& [k, v] : j.items()) {
    if (v.is_number_unsigned() && v.get<uint64_t>() <= uint64_t(INT32_MAX)) {
      values_[k] = int32_t(v.get<uint64_t>());
    } else if (v.is_number_integer() && !v.is_number_unsigned() && v.get<int64_t>() >= INT32_MIN &&
               v.get<int64_t>() <= INT32_MAX) {
      values_[k] = int32_t(v.get<int64_t>());
    } else if (v.is_string()) {
      values_[k] = v.get<std::string>();
    } else {
      spdlog::warn(
          "preferences: \"{}\" holds {}, which is neither a 32-bit integer nor a text; it reads as "
          "absent",
          k, Shown(v));
      dropped = true;
    }
  }
  if (dropped) {
    const std::string kept = KeepAside(dir, file_, false);
    spdlog::warn("preferences: {} had values that cannot be read; the original is kept as {}",
                 file_.string(), kept);
  }
  return true;
}

PreferenceStore::PreferenceStore() {
  RefillSpares();
}

void PreferenceStore::RefillSpares() {
  spare_.reserve(kSpareEntries);
  while (spare_.size() < kSpareEntries) {
    Values scratch;
    std::string key;
    key.reserve(kSpareKeyRoom);
    spare_.push_back(scratch.extract(scratch.emplace(std::move(key), int32_t(0)).first));
  }
}

template <class V>
void PreferenceStore::Put(const std::string& key, V&& value) {
  dirty_ = true;
  auto it = values_.find(key);
  if (it != values_.end()) {
    it->second = std::forward<V>(value);
    return;
  }
  if (spare_.empty()) {
    values_.emplace(key, std::forward<V>(value));
    return;
  }
  Values::node_type node = std::move(spare_.back());
  spare_.pop_back();
  node.key().assign(key);
  node.mapped() = std::forward<V>(value);
  values_.insert(std::move(node));
}

nlohmann::json PreferenceStore::Contents() const {
  nlohmann::json j = nlohmann::json::object();
  for (auto& [k, v] : values_) {
    if (auto* i = std::get_if<int32_t>(&v)) {
      j[k] = *i;
    } else {
      j[k] = std::get<std::string>(v);
    }
  }
  return j;
}

int32_t PreferenceStore::GetInt(const std::string& key, int32_t def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  if (auto* v = std::get_if<int32_t>(&it->second)) return *v;
  return def;
}

void PreferenceStore::SetInt(const std::string& key, int32_t value) {
  Put(key, value);
}

std::string PreferenceStore::GetString(const std::string& key, const std::string& def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  if (auto* v = std::get_if<std::string>(&it->second)) return *v;
  return def;
}

void PreferenceStore::SetString(const std::string& key, const std::string& value) {
  Put(key, value);
}

bool PreferenceStore::HasKey(const std::string& key) const {
  return values_.count(key) > 0;
}

void PreferenceStore::DeleteKey(const std::string& key) {
  values_.erase(key);
  dirty_ = true;
}

void PreferenceStore::DeleteAll() {
  values_.clear();
  dirty_ = true;
}

bool PreferenceStore::Save() {
  // The spares are made again at a save (a moment that may allocate) once
  // half are used; a store that takes a few new keys now and then never
  // gets there in play.
  if (spare_.size() < kSpareEntries / 2) RefillSpares();
  if (file_.empty()) return true;  // memory only
  if (unreadable_) {
    spdlog::error(
        "preferences not saved: {} could not be read at start, and a save would replace it",
        file_.string());
    return false;
  }
  const nlohmann::json j = Contents();
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  std::string error;
  if (!WriteFileAtomically(file_, j.dump(2) + "\n", &error)) {
    spdlog::error("preferences not saved: {}", error);
    return false;
  }
  dirty_ = false;
  return true;
}

int32_t PlayerPrefs::GetInt(const std::string& key, int32_t def) {
  return Cur().GetInt(key, def);
}
void PlayerPrefs::SetInt(const std::string& key, int32_t value) {
  Cur().SetInt(key, value);
}
std::string PlayerPrefs::GetString(const std::string& key, const std::string& def) {
  return Cur().GetString(key, def);
}
void PlayerPrefs::SetString(const std::string& key, const std::string& value) {
  Cur().SetString(key, value);
}
bool PlayerPrefs::HasKey(const std::string& key) {
  return Cur().HasKey(key);
}
void PlayerPrefs::DeleteAll() {
  Cur().DeleteAll();
}
bool PlayerPrefs::Save() {
  return Cur().Save();
}

}  // namespace md
