#pragma once
// The preference store: 32-bit integers and texts by key, in memory. Save()
// writes the whole store to prefs.json in the data directory atomically
// (temporary file, flush, rename). A missing file is a fresh install. A key
// whose value is not a 32-bit integer or a text reads as absent (with a
// warning naming it; the file is copied aside once); a file that is not a
// JSON object is moved aside and the store starts empty. A file that cannot
// be read at all (permissions, I/O) is left where it is and not saved over.
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <variant>
#include <vector>

namespace md {

class PreferenceStore {
 public:
  PreferenceStore();
  // Reads dir/prefs.json. Returns false when nothing could be read from it:
  // a damaged file is then kept as prefs.json.corrupt-<n> (the last few such
  // copies stay), an unreadable one stays in place and Save() refuses to
  // replace it.
  bool Open(const std::filesystem::path& dir);
  const std::filesystem::path& file() const { return file_; }

  int32_t GetInt(const std::string& key, int32_t def = 0) const;
  void SetInt(const std::string& key, int32_t value);
  std::string GetString(const std::string& key, const std::string& def = "") const;
  void SetString(const std::string& key, const std::string& value);
  bool HasKey(const std::string& key) const;
  void DeleteKey(const std::string& key);
  void DeleteAll();
  // Writes the store to disk; false (with an error logged) when the write
  // failed, in which case the previous file is left as it was.
  bool Save();
  bool dirty() const { return dirty_; }
  // The store's content as a JSON object of key: integer or text, as Save()
  // writes it.
  nlohmann::json Contents() const;
  // The file exists but could not be read: saves are refused.
  bool unreadable() const { return unreadable_; }
  size_t size() const { return values_.size(); }

  // The store the game uses (set by the app and by tests).
  static PreferenceStore* current();
  static void SetCurrent(PreferenceStore* s);

 private:
  std::filesystem::path dir_, file_;
  using Values = std::map<std::string, std::variant<int32_t, std::string>>;
  // Storage for keys the game sets for the first time during play (a first
  // clear writes the scores): entries made ahead, at start-up and at each
  // save, so a new key takes one of them instead of allocating mid-stage.
  static constexpr size_t kSpareEntries = 16;
  static constexpr size_t kSpareKeyRoom = 48;
  void RefillSpares();
  template <class V>
  void Put(const std::string& key, V&& value);
  Values values_;
  std::vector<Values::node_type> spare_;
  bool dirty_ = false;
  bool unreadable_ = false;
};

// The game's interface to the current store.
class PlayerPrefs {
 public:
  static int32_t GetInt(const std::string& key, int32_t def = 0);
  static void SetInt(const std::string& key, int32_t value);
  static std::string GetString(const std::string& key, const std::string& def = "");
  static void SetString(const std::string& key, const std::string& value);
  static bool HasKey(const std::string& key);
  static void DeleteAll();
  static bool Save();
};

}  // namespace md
