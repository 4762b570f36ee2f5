#pragma once
// The remote-settings service: typed values by key with a default, and a
// completed event raised on the main thread when a fetch ends. The local
// stand-in's "server" is remote-settings.json in the data directory (a JSON
// object of key: value); what the last good fetch brought is kept in
// remote-settings.cache.json and served until the next fetch completes.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/event.h"

namespace md::sdk {

class RemoteSettingsService {
 public:
  virtual ~RemoteSettingsService() = default;
  virtual bool GetBool(const std::string& key, bool def) const = 0;
  virtual int GetInt(const std::string& key, int def) const = 0;
  virtual std::string GetString(const std::string& key, const std::string& def) const = 0;
  // Starts a fetch; Completed follows on the main thread.
  virtual void ForceUpdate() = 0;
  // (wasUpdatedFromServer, settingsChanged, serverResponse)
  BroadcastEvent<bool, bool, int> Completed;
};

// Made on first use, which also starts the first fetch.
RemoteSettingsService& RemoteSettings();
void SetRemoteSettings(std::unique_ptr<RemoteSettingsService> service);
std::unique_ptr<RemoteSettingsService> MakeLocalRemoteSettings();

}  // namespace md::sdk
