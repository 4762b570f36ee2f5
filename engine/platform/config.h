#pragma once
// Settings files: JSON objects under <asset root>/config/ (config/ads.json,
// config/access.json, ...), each value overridable by an environment
// variable. Keys, hosts and unit ids live here or in the environment, never in
// the code.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace md::platform {

// <asset root>/config, or ./config when the asset root is not set.
std::filesystem::path ConfigDir();

class SettingsFile {
 public:
  // Reads ConfigDir()/<name>.json. A missing file is not an error (every
  // value falls back to its default, with one info line); a file that is not
  // a JSON object is, and its message names the file and the fault.
  static SettingsFile Load(const std::string& name);
  static SettingsFile LoadPath(const std::filesystem::path& file);
  static SettingsFile FromJson(const nlohmann::json& j, const std::string& label);

  bool ok() const { return error_.empty(); }
  bool found() const { return found_; }
  const std::string& error() const { return error_; }
  const std::string& label() const { return label_; }
  const nlohmann::json& json() const { return data_; }

  // The environment variable `env` when set and not empty, else the text at
  // `key` (a "/"-separated path), else `def`. A value of another kind logs a
  // warning naming the file and the key and yields `def`.
  std::string Text(const std::string& key, const std::string& env,
                   const std::string& def = "") const;
  double Number(const std::string& key, const std::string& env, double def) const;
  // Number() kept to [lo, hi]: a value outside (or not a number at all) is
  // reported and `def` stays. Every number the game reads from settings
  // goes through here.
  double NumberInRange(const std::string& key, double def, double lo, double hi) const;
  double NumberInRange(const std::string& key, const std::string& env, double def, double lo,
                       double hi) const;

 private:
  const nlohmann::json* Find(const std::string& key) const;
  std::string label_;
  std::string error_;
  bool found_ = false;
  nlohmann::json data_ = nlohmann::json::object();
};

// "abcd…(86 characters)": enough to tell keys apart in a log, never the key.
std::string MaskSecret(const std::string& secret);

}  // namespace md::platform
