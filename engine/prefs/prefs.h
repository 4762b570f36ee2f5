#pragma once
// The preference store: 32-bit integers and texts by key, in memory. Save()
// writes the whole store to prefs.json in the data directory atomically
// (temporary file, flush, rename). A missing file is a fresh install. The
// file is read through the engine's file reader: a FIFO, a device or a
// folder in its place is left there and never saved over, like a file that
// cannot be read (permissions, I/O); a file above the saved-state size limit
// is moved aside like a damaged one. A value that is not a 32-bit integer or
// a text reads as absent (with a warning naming its key; the file is copied
// aside once), and so does a key written twice with values of two kinds; a
// key written twice with one kind keeps its last value, with a warning. A
// store opened with the program's keys (PrefKey) also checks each known key's
// kind and range, and keeps only a few keys it does not know; without them it
// keeps every key. A file that is not a JSON object is moved aside and the
// store starts empty.
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace md {

// A key the program keeps, with the kind of its value. Read from the file, a
// value of the other kind, an integer below `min` or a text longer than
// `maxText` reads as absent.
struct PrefKey {
  enum Kind { kInt, kText };
  const char* name;
  Kind kind;
  int32_t min = std::numeric_limits<int32_t>::min();
  size_t maxText = 256;
};

class PreferenceStore {
 public:
  // Keys the program does not know (a later version's, say) that a file
  // opened with the program's keys may bring: the first ones, up to these
  // counts, are kept; the rest read as absent.
  static constexpr size_t kOtherKeysKept = 32;
  static constexpr size_t kOtherBytesKept = 16 * 1024;

  PreferenceStore();
  // Reads dir/prefs.json, checking the values of the keys in `known` (see
  // PrefKey) and keeping only a few others; with no keys, every key is kept.
  // Returns false when nothing could be read from it: a damaged file is then
  // kept as prefs.json.corrupt-<n> (the last few such copies stay), an
  // unreadable one stays in place and Save() refuses to replace it.
  bool Open(const std::filesystem::path& dir, std::span<const PrefKey> known = {});
  const std::filesystem::path& file() const { return file_; }

  int32_t GetInt(const std::string& key, int32_t def = 0) const;
  void SetInt(const std::string& key, int32_t value);
  std::string GetString(const std::string& key, const std::string& def = "") const;
  void SetString(const std::string& key, const std::string& value);
  bool HasKey(const std::string& key) const;
  void DeleteKey(const std::string& key);
  void DeleteAll();
  // Writes the store to disk; false (with an error logged) when the write
  // failed, or when the store grew beyond what a saved file may hold, in
  // which case the previous file is left as it was.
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
  const PrefKey* Known(const std::string& key) const;
  // Takes the members of the file, in the order written, into the store;
  // false when a value was left out (the file is then copied aside).
  struct Member;
  bool Take(std::vector<Member>& members);
  std::span<const PrefKey> known_;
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
