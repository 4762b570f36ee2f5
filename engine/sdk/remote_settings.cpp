/*
 * Serves typed settings from a JSON object held in memory and refreshes it from a file that plays
 * the part of the server. The constructor loads the last cached object, so getters have values at
 * once. ForceUpdate reads the newer file in the background and posts the result back to the main
 * thread, where Apply swaps the values, rewrites the cache and raises Completed. The accessor at
 * the end creates the service on first use.
 */
#include "engine/sdk/remote_settings.h"

#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/core/runtime.h"
#include "engine/platform/main_thread.h"

namespace md::sdk {

namespace fs = std::filesystem;

namespace {

std::unique_ptr<RemoteSettingsService> g_service;

fs::path DataDir() {
  return Settings().dataDir.empty() ? fs::current_path() : Settings().dataDir;
}

// Reads a JSON object; `error` names the file and the fault.
bool ReadObject(const fs::path& file, nlohmann::json& out, std::string& error, bool& missing) {
  std::error_code ec;
  // A missing file is told apart from a broken one: it returns false with `error` left empty, so
  // callers can stay quiet about it.
  missing = !fs::exists(file, ec);
  if (missing) return false;
  std::ifstream in(file, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  if (!in.good() && !in.eof()) {
    error = file.string() + ": cannot be read";
    return false;
  }
  try {
    nlohmann::json j = nlohmann::json::parse(buf.str());
    if (!j.is_object()) {
      error = file.string() + ": expected a JSON object of key: value";
      return false;
    }
    out = std::move(j);
    return true;
  } catch (const nlohmann::json::parse_error& e) {
    error = file.string() + ": not valid JSON (" + e.what() + ")";
    return false;
  }
}

class LocalRemoteSettings final : public RemoteSettingsService {
 public:
  LocalRemoteSettings() {
    nlohmann::json cached;
    std::string error;
    bool missing = false;
    if (ReadObject(CacheFile(), cached, error, missing)) {
      values_ = std::move(cached);
    } else if (!missing) {
      spdlog::warn("remote settings: cache {}; starting from the defaults", error);
    }
  }

  bool GetBool(const std::string& key, bool def) const override {
    auto it = values_.find(key);
    return it != values_.end() && it->is_boolean() ? it->get<bool>() : def;
  }
  int GetInt(const std::string& key, int def) const override {
    auto it = values_.find(key);
    // The stored type must match: 3.0 is a float in the parsed JSON, not an integer, so it gives
    // the default.
    return it != values_.end() && it->is_number_integer() ? it->get<int>() : def;
  }
  std::string GetString(const std::string& key, const std::string& def) const override {
    auto it = values_.find(key);
    return it != values_.end() && it->is_string() ? it->get<std::string>() : def;
  }

  void ForceUpdate() override {
    platform::BindMainThread();
    const fs::path server = DataDir() / "remote-settings.json";
    std::weak_ptr<int> token = alive_;
    LocalRemoteSettings* self = this;
    // The "network" part of the fetch runs off the main thread.
    platform::RunInBackground([server, token, self] {
      nlohmann::json fetched;
      std::string error;
      bool missing = false;
      const bool ok = ReadObject(server, fetched, error, missing);
      platform::PostToMainThread([=] {
        // The service may have been replaced while the file was read. alive_ dies with it, so an
        // expired token means `self` must not be touched.
        if (token.expired()) return;
        self->Apply(ok, missing, error, fetched);
      });
    });
  }

 private:
  fs::path CacheFile() const { return DataDir() / "remote-settings.cache.json"; }

  void Apply(bool ok, bool missing, const std::string& error, const nlohmann::json& fetched) {
    if (!ok) {
      if (!missing) spdlog::error("remote settings: {}; keeping the values in use", error);
      Completed.Invoke(false, false, missing ? 404 : 500);
      return;
    }
    // Compared before the assignment, since afterwards the two are equal.
    const bool changed = fetched != values_;
    values_ = fetched;
    const fs::path cache = CacheFile();
    // Written beside the cache and renamed over it, so a process that stops in the middle of
    // writing leaves the old cache whole.
    const fs::path tmp = cache.string() + ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out << values_.dump();
    }
    std::error_code ec;
    fs::rename(tmp, cache, ec);
    if (ec)
      spdlog::warn("remote settings: cannot write the cache {}: {}", cache.string(), ec.message());
    // Raised last, so handlers that read settings get the new values.
    Completed.Invoke(true, changed, 200);
  }

  nlohmann::json values_ = nlohmann::json::object();
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace

std::unique_ptr<RemoteSettingsService> MakeLocalRemoteSettings() {
  return std::make_unique<LocalRemoteSettings>();
}

RemoteSettingsService& RemoteSettings() {
  if (!g_service) {
    g_service = MakeLocalRemoteSettings();
    // Until the fetch is applied, readers get the cached values or their own defaults.
    g_service->ForceUpdate();
  }
  return *g_service;
}

void SetRemoteSettings(std::unique_ptr<RemoteSettingsService> service) {
  g_service = std::move(service);
}

}  // namespace md::sdk
