/*
 * Serves typed settings from one JSON object held in memory, filled from a cache file at
 * construction and replaced whole by each good fetch. A fetch reads and parses the server file off
 * the main thread, then hands the document to Apply on the main thread, which swaps the values,
 * rewrites the cache and raises Completed. The getters read the same object without a lock, so
 * they belong on the main thread too.
 */
#include "services/sdk/remote_settings.h"

#include <spdlog/spdlog.h>

#include <filesystem>

#include "engine/core/atomic_file.h"
#include "engine/core/file_read.h"
#include "engine/core/json_read.h"
#include "engine/core/runtime.h"
#include "engine/platform/main_thread.h"

namespace md::sdk {

namespace fs = std::filesystem;

namespace {

// Null until the first use or an explicit set; setting null makes the next RemoteSettings() call
// build the local service again.
std::unique_ptr<RemoteSettingsService> g_service;

fs::path DataDir() {
  return Settings().dataDir.empty() ? fs::current_path() : Settings().dataDir;
}

// Reads a JSON object; `error` names the file and the fault.
bool ReadObject(const fs::path& file, nlohmann::json& out, std::string& error, bool& missing) {
  const FileRead read = ReadFileLimited(file, kSavedFileLimit);
  // A missing file returns false with `error` untouched, so callers must look at `missing` before
  // they use the message.
  missing = read.outcome == FileRead::kMissing;
  if (missing) return false;
  if (!read.ok()) {
    error = file.string() + ": " + read.why;
    return false;
  }
  try {
    nlohmann::json j = ParseJsonLimited(read.text);
    if (!j.is_object()) {
      error = file.string() + ": expected a JSON object of key: value";
      return false;
    }
    // Assigned only after the parse and the object check, so a failed read leaves the caller's
    // document as it was.
    out = std::move(j);
    return true;
  } catch (const JsonError& e) {
    error = e.Describe(file.string());
    return false;
  }
}

class LocalRemoteSettings final : public RemoteSettingsService {
 public:
  LocalRemoteSettings() {
    nlohmann::json cached;
    std::string error;
    bool missing = false;
    // Having no cache is normal on a first run and stays silent. After any failure values_ is
    // still the empty object, so the getters return their defaults.
    if (ReadObject(CacheFile(), cached, error, missing)) {
      values_ = std::move(cached);
    } else if (!missing) {
      spdlog::warn("remote settings: cache {}; starting from the defaults", error);
    }
  }

  // A value of another kind than asked for ("true" for a flag) is no value:
  // it is reported, and the default stands.
  bool GetBool(const std::string& key, bool def) const override {
    auto it = values_.find(key);
    // A JSON null counts as an absent key: the default is returned without a warning.
    if (it == values_.end() || it->is_null()) return def;
    if (!it->is_boolean()) return WrongKind(key, *it, "true or false", def);
    return it->get<bool>();
  }
  int GetInt(const std::string& key, int def) const override {
    auto it = values_.find(key);
    if (it == values_.end() || it->is_null()) return def;
    // Unsigned values are compared as uint64_t because 18446744073709551615 read as int64_t would
    // become -1 and pass the range test. 3000000000 is above 2147483647 and is refused; 2.0 is
    // stored as a float and is refused as well.
    const bool fits = it->is_number_integer() &&
                      (it->is_number_unsigned()
                           ? it->get<uint64_t>() <= uint64_t(INT32_MAX)
                           : it->get<int64_t>() >= INT32_MIN && it->get<int64_t>() <= INT32_MAX);
    if (!fits) return WrongKind(key, *it, "a 32-bit integer", def);
    return it->get<int>();
  }
  std::string GetString(const std::string& key, const std::string& def) const override {
    auto it = values_.find(key);
    if (it == values_.end() || it->is_null()) return def;
    if (!it->is_string()) return WrongKind(key, *it, "a text", def);
    return it->get<std::string>();
  }

  void ForceUpdate() override {
    const fs::path server = DataDir() / "remote-settings.json";
    // The main-thread step can run after this object is gone, for instance when SetRemoteSettings
    // replaced it meanwhile. The token expires with alive_, and `self` must not be touched then.
    std::weak_ptr<int> token = alive_;
    LocalRemoteSettings* self = this;
    // The "network" part of the fetch runs off the main thread; the document
    // moves to the main thread and is never copied.
    struct Fetch {
      nlohmann::json doc;
      std::string error;
      bool ok = false, missing = false;
    };
    auto fetch = std::make_shared<Fetch>();
    platform::RunAside(
        [server, fetch] {
          // Uses only the captured path and the shared Fetch; no member is read off the main
          // thread.
          fetch->ok = ReadObject(server, fetch->doc, fetch->error, fetch->missing);
        },
        [fetch, token, self] {
          if (token.expired()) return;
          self->Apply(fetch->ok, fetch->missing, fetch->error, std::move(fetch->doc));
        });
  }

 private:
  fs::path CacheFile() const { return DataDir() / "remote-settings.cache.json"; }

  template <class T>
  static T WrongKind(const std::string& key, const nlohmann::json& v, const char* want, T def) {
    std::string shown = v.dump();
    // Long values are cut to 37 bytes plus three dots, 40 in all, so an object stored under the
    // key cannot flood the log.
    if (shown.size() > 40) shown = shown.substr(0, 37) + "...";
    spdlog::warn("remote settings: \"{}\" holds {}, not {}; using the default", key, shown, want);
    return def;
  }

  void Apply(bool ok, bool missing, const std::string& error, nlohmann::json fetched) {
    if (!ok) {
      if (!missing) spdlog::error("remote settings: {}; keeping the values in use", error);
      Completed.Invoke(false, false, missing ? 404 : 500);
      return;
    }
    // Compared before the move below, which overwrites the old values and empties `fetched`.
    const bool changed = fetched != values_;
    values_ = std::move(fetched);
    const fs::path cache = CacheFile();
    std::string werror;
    if (!WriteFileAtomically(cache, values_.dump(), &werror))
      spdlog::warn("remote settings: the cache {} is kept as it was: {}", cache.string(), werror);
    // Raised last, so handlers that call the getters see the new values. A failed cache write
    // still reports success: the fetched values are in use, and only the next start begins from
    // the older cache.
    Completed.Invoke(true, changed, 200);
  }

  // Stays a JSON object throughout: it starts empty and is replaced only by documents that
  // ReadObject accepted.
  nlohmann::json values_ = nlohmann::json::object();
  // The number is not read; only the lifetime counts. Another long-lived shared_ptr to it would
  // defeat the expiry check in ForceUpdate.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace

std::unique_ptr<RemoteSettingsService> MakeLocalRemoteSettings() {
  return std::make_unique<LocalRemoteSettings>();
}

RemoteSettingsService& RemoteSettings() {
  if (!g_service) {
    g_service = MakeLocalRemoteSettings();
    g_service->ForceUpdate();
  }
  return *g_service;
}

// Destroys the previous service together with its Completed subscriptions, and references obtained
// from RemoteSettings() dangle afterwards. No fetch is started for the new one.
void SetRemoteSettings(std::unique_ptr<RemoteSettingsService> service) {
  g_service = std::move(service);
}

}  // namespace md::sdk
