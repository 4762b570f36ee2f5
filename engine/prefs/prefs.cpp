/*
 * Reads prefs.json into one in-memory map, serves typed gets and sets from it, and writes the
 * whole map back on Save(). Open() collects the file's members in a list, Take() filters that list
 * into values_, and from then on the getters look only at values_, while both setters go through
 * Put(). The static PlayerPrefs calls reach whichever store SetCurrent() named last, or a
 * process-wide fallback. A failed read sets unreadable_, which later makes Save() refuse, so
 * Open() has to run before the first Save().
 */
#include "engine/prefs/prefs.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/atomic_file.h"
#include "engine/core/file_read.h"
#include "engine/core/json_read.h"

namespace md {

namespace {
// Not owned: whoever calls SetCurrent() keeps the store alive and passes nullptr before destroying
// it.
PreferenceStore* g_current = nullptr;
PreferenceStore& Fallback() {
  // Used only when no store was opened: values live in memory.
  static PreferenceStore s;
  return s;
}
// Looked up again on every PlayerPrefs call, so a switch of store takes effect at once. Values set
// in the fallback are not carried over to a store opened later.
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

// The numbers of the prefs.json.corrupt-<n> copies in `dir`, lowest first.
std::vector<int> CorruptCopies(const std::filesystem::path& dir) {
  // With the error_code form, a folder that cannot be opened gives an empty list instead of an
  // exception.
  std::vector<int> found;
  std::error_code ec;
  const std::string prefix = "prefs.json.corrupt-";
  for (auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string num = name.substr(prefix.size());
    // At most nine digits, so std::stoi cannot overflow: 999999999 still fits an int.
    if (num.empty() || num.size() > 9 || num.find_first_not_of("0123456789") != std::string::npos)
      continue;
    found.push_back(std::stoi(num));
  }
  // Directory order is unspecified; KeepAside() needs the highest number last and the oldest
  // copies first.
  std::sort(found.begin(), found.end());
  return found;
}

// Keeps the damaged file for inspection as the next prefs.json.corrupt-<n>
// (moved, or copied when the store goes on with what it could read), and
// only the last few such copies. Returns the copy's name, or why it failed.
std::string KeepAside(const std::filesystem::path& dir, const std::filesystem::path& file,
                      bool move) {
  std::vector<int> copies = CorruptCopies(dir);
  // One above the highest, never a gap: with copies 3, 4 and 7 the next is 8, so the numbers keep
  // following age.
  const int next = copies.empty() ? 1 : copies.back() + 1;
  const std::filesystem::path aside = dir / ("prefs.json.corrupt-" + std::to_string(next));
  std::error_code ec;
  if (move) {
    std::filesystem::rename(file, aside, ec);
  } else {
    // With copy_options::none an existing target is an error, so an earlier copy is not
    // overwritten.
    std::filesystem::copy_file(file, aside, std::filesystem::copy_options::none, ec);
  }
  // Returns before the pruning, so a failed attempt costs no older copy.
  if (ec) return "(could not keep it: " + ec.message() + ")";
  copies.push_back(next);
  // With copies 1 to 6 only index 0 passes (0 + 5 < 6), so copy 1 goes. The sum stands on the left
  // because size() - 5 would wrap around for a short list.
  for (size_t i = 0; i + kKeptCorruptCopies < copies.size(); ++i) {
    std::filesystem::remove(dir / ("prefs.json.corrupt-" + std::to_string(copies[i])), ec);
  }
  return aside.string();
}

// The value as JSON text for a log line, so texts appear in quotes. Anything over 40 bytes becomes
// 37 bytes and three dots.
std::string Shown(const nlohmann::json& v) {
  std::string s = v.dump();
  if (s.size() > 40) s = s.substr(0, 37) + "...";
  return s;
}

}  // namespace

// One key and value as written in the file. A list of these keeps repeated keys apart, which a
// JSON object would merge before Take() could notice them.
struct PreferenceStore::Member {
  std::string key;
  nlohmann::json value;
};

namespace {

// kOdd is whatever the store cannot hold: fractions, booleans, null, arrays, objects and integers
// outside 32 bits.
enum class Kind { kInt, kText, kOdd };

// The unsigned test comes first because the library also reports unsigned numbers as integers, and
// one above the int64 range would turn negative in the second branch. 2147483647 is kInt,
// 2147483648 is kOdd, and 1.0 is kOdd because it is stored as a float.
Kind KindOf(const nlohmann::json& v) {
  if (v.is_number_unsigned())
    return v.get<uint64_t>() <= uint64_t(INT32_MAX) ? Kind::kInt : Kind::kOdd;
  if (v.is_number_integer()) {
    const int64_t i = v.get<int64_t>();
    return i >= INT32_MIN && i <= INT32_MAX ? Kind::kInt : Kind::kOdd;
  }
  return v.is_string() ? Kind::kText : Kind::kOdd;
}

// The warnings of one reading: the first few in full, then a count, so a
// file of a hundred thousand odd keys does not flood the log.
class Notes {
 public:
  template <class... A>
  void Warn(fmt::format_string<A...> f, A&&... a) {
    if (shown_ < kShown) {
      spdlog::warn(f, std::forward<A>(a)...);
      ++shown_;
    } else {
      ++more_;
    }
  }
  // Runs when Take() returns: after 13 warnings, ten have been logged in full and this line
  // reports 3 more.
  ~Notes() {
    if (more_ > 0)
      spdlog::warn("preferences: {} more keys were left out or written twice (not listed)", more_);
  }

 private:
  static constexpr int kShown = 10;
  int shown_ = 0;
  size_t more_ = 0;
};

}  // namespace

// The result points into the caller's array, which known_ only views, so that array must outlive
// the store. Null means the key is not listed, which is also the answer for every key when no list
// was given.
const PrefKey* PreferenceStore::Known(const std::string& key) const {
  for (const PrefKey& k : known_) {
    if (key == k.name) return &k;
  }
  return nullptr;
}

// Works in two passes, because whether a key is repeated or mixed is known only once all members
// have been seen. The first pass records count, last position and kind for each key; the second
// stores the values that pass the checks. Texts are moved out of `members`, so the list is spent
// afterwards.
bool PreferenceStore::Take(std::vector<Member>& members) {
  struct Seen {
    size_t count = 0;
    size_t last = 0;
    Kind kind = Kind::kOdd;
    bool mixed = false;
  };
  std::map<std::string, Seen> seen;
  for (size_t i = 0; i < members.size(); ++i) {
    const Kind kind = KindOf(members[i].value);
    Seen& s = seen[members[i].key];
    // Comparing with the previous occurrence is enough: integer, text, integer is flagged at the
    // second one and the flag stays set.
    if (s.count > 0 && s.kind != kind) s.mixed = true;
    s.kind = kind;
    s.last = i;
    ++s.count;
  }
  Notes notes;
  // Turns false for a repeated key even when its last value is used, since the file then held
  // something the store does not.
  bool keptAll = true;
  size_t otherKeys = 0, otherBytes = 0, otherLeftOut = 0;
  std::vector<std::string> leftOutNames;
  for (size_t i = 0; i < members.size(); ++i) {
    const std::string& k = members[i].key;
    nlohmann::json& v = members[i].value;
    const Seen& s = seen[k];
    if (s.last != i) continue;  // a repeated key: its last value stands for it
    if (s.count > 1) {
      keptAll = false;
      if (s.mixed) {
        notes.Warn(
            "preferences: \"{}\" is written {} times, with values of different kinds; it reads as "
            "absent",
            k, s.count);
        continue;
      }
      // A text is not shown: it may be an identifier.
      notes.Warn("preferences: \"{}\" is written {} times; the last value, {}, is used", k, s.count,
                 s.kind == Kind::kInt ? Shown(v) : std::string("a text"));
    }
    const Kind kind = s.kind;
    if (kind == Kind::kOdd) {
      notes.Warn(
          "preferences: \"{}\" holds {}, which is neither a 32-bit integer nor a text; it reads "
          "as absent",
          k, Shown(v));
      keptAll = false;
      continue;
    }
    if (const PrefKey* key = Known(k)) {
      const bool wantInt = key->kind == PrefKey::kInt;
      // Both sides are plain yes or no here, because kOdd values have already been skipped.
      if (wantInt != (kind == Kind::kInt)) {
        notes.Warn("preferences: \"{}\" holds {}, {} where {} belongs; it reads as absent", k,
                   Shown(v), wantInt ? "a text" : "an integer",
                   wantInt ? "a 32-bit integer" : "a text");
        keptAll = false;
        continue;
      }
      // Compared as 64-bit, so the value needs no narrowing before its range is settled.
      if (wantInt && v.get<int64_t>() < key->min) {
        notes.Warn("preferences: \"{}\" holds {}, below its least value {}; it reads as absent", k,
                   v.get<int64_t>(), key->min);
        keptAll = false;
        continue;
      }
      if (!wantInt && v.get_ref<const std::string&>().size() > key->maxText) {
        notes.Warn(
            "preferences: \"{}\" holds a text of {} bytes, more than the {} it may have; it reads "
            "as absent",
            k, v.get_ref<const std::string&>().size(), key->maxText);
        keptAll = false;
        continue;
      }
    } else if (!known_.empty()) {
      // A key of another version, or junk: a few are kept as they are.
      const size_t bytes =
          k.size() + (kind == Kind::kText ? v.get_ref<const std::string&>().size() : 4);
      // An integer counts as 4 bytes plus its key, so a 10-byte key costs 14. The totals grow only
      // for entries that are kept: a text too big for the remaining room is dropped, yet a smaller
      // one after it can still fit. The 33rd otherwise acceptable key is dropped whatever its
      // size.
      if (otherKeys + 1 > kOtherKeysKept || otherBytes + bytes > kOtherBytesKept) {
        ++otherLeftOut;
        // Passing the key through JSON quotes it, escapes control characters and shortens long
        // names before they reach the log.
        if (leftOutNames.size() < 3) leftOutNames.push_back(Shown(nlohmann::json(k)));
        keptAll = false;
        continue;
      }
      ++otherKeys;
      otherBytes += bytes;
    }
    // The narrowing loses nothing, as KindOf() accepted only values within 32 bits.
    if (kind == Kind::kInt) {
      values_[k] = int32_t(v.get<int64_t>());
    } else {
      values_[k] = std::move(v.get_ref<std::string&>());
    }
  }
  if (otherLeftOut > 0) {
    std::string names;
    for (const std::string& n : leftOutNames) names += (names.empty() ? "" : ", ") + n;
    spdlog::warn(
        "preferences: {} keys this program does not know are left out ({}{}): only the first {} "
        "such keys, of {} bytes in all, are kept",
        otherLeftOut, names, otherLeftOut > leftOutNames.size() ? ", ..." : "", kOtherKeysKept,
        kOtherBytesKept);
  }
  return keptAll;
}

// Resets the content and both flags first, so a store can be opened again on another folder. The
// spare entries are left alone.
bool PreferenceStore::Open(const std::filesystem::path& dir, std::span<const PrefKey> known) {
  dir_ = dir;
  file_ = dir / "prefs.json";
  known_ = known;
  values_.clear();
  dirty_ = false;
  unreadable_ = false;

  FileRead read = ReadFileLimited(file_, kSavedFileLimit);
  if (read.outcome == FileRead::kMissing) return true;  // a fresh install
  if (read.outcome == FileRead::kNotAFile || read.outcome == FileRead::kFailed) {
    // Not corrupt: the save may be fine and readable next time. Keep it where
    // it is, and never write over it in this run.
    unreadable_ = true;
    spdlog::error(
        "preferences: {} {}; it is left as it is, this run starts from the defaults and saves "
        "nothing over it",
        file_.string(), read.why);
    return false;
  }

  std::vector<Member> members;
  std::string problem;
  if (read.outcome == FileRead::kTooLarge) {
    problem = read.why;
  } else {
    // The callback gathers the members while parsing; the returned value serves only to check that
    // the root is an object. Members gathered before a syntax error are never used, because the
    // problem branch returns before Take().
    try {
      const nlohmann::json j = ParseJsonLimited(
          read.text, kMaxJsonDepth, [&members](const std::string& key, const nlohmann::json& v) {
            members.push_back({key, v});
          });
      if (!j.is_object()) problem = "is not a JSON object";
    } catch (const std::exception& e) {
      problem = std::string("is not valid JSON (") + e.what() + ")";
    }
  }
  if (!problem.empty()) {
    // Nothing in it can be trusted: keep it for inspection and start fresh.
    const std::string kept = KeepAside(dir, file_, true);
    spdlog::warn("preferences: {} {}; kept as {} and starting with empty preferences",
                 file_.string(), problem, kept);
    return false;
  }

  // Read what can be read: a value of the wrong kind or range reads as absent.
  read.text = std::string();
  // Copied rather than moved, since the usable values are now in the store and the original stays
  // in place until a save replaces it. dirty_ stays false, so the file is not rewritten merely for
  // having been cleaned up.
  if (!Take(members)) {
    const std::string kept = KeepAside(dir, file_, false);
    spdlog::warn(
        "preferences: {} had values that were left out or written twice; the original is kept as "
        "{}",
        file_.string(), kept);
  }
  return true;
}

PreferenceStore::PreferenceStore() {
  RefillSpares();
}

// A map node can only be obtained by extracting it from a map, hence the scratch map. The key is
// given 48 bytes of room before it moves in, so Put() can later assign a key of up to that length
// without allocating.
void PreferenceStore::RefillSpares() {
  spare_.reserve(kSpareEntries);
  while (spare_.size() < kSpareEntries) {
    Values scratch;
    std::string key;
    key.reserve(kSpareKeyRoom);
    spare_.push_back(scratch.extract(scratch.emplace(std::move(key), int32_t(0)).first));
  }
}

// Shared by both setters. V arrives as a reference type, so it is decayed before the comparison
// with int32_t; otherwise no integer would match. Only the kind is checked here: `min` and
// `maxText` apply when Take() reads a file.
template <class V>
void PreferenceStore::Put(const std::string& key, V&& value) {
  if (const PrefKey* k = Known(key);
      k && (k->kind == PrefKey::kInt) != std::is_same_v<std::decay_t<V>, int32_t>) {
    spdlog::error("preferences: \"{}\" keeps {}; a value of the other kind is not stored", key,
                  k->kind == PrefKey::kInt ? "an integer" : "a text");
    return;
  }
  dirty_ = true;
  auto it = values_.find(key);
  if (it != values_.end()) {
    it->second = std::forward<V>(value);
    return;
  }
  // With the spares used up, a new key still works but allocates its entry.
  if (spare_.empty()) {
    values_.emplace(key, std::forward<V>(value));
    return;
  }
  // A node's key can be changed only while it is outside a map. The lookup above found no such
  // key, so the insert takes the node over. A long text may still allocate for its own characters.
  Values::node_type node = std::move(spare_.back());
  spare_.pop_back();
  node.key().assign(key);
  node.mapped() = std::forward<V>(value);
  values_.insert(std::move(node));
}

// The variant has just two alternatives, so what is not an integer must be a text and std::get
// cannot throw.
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

// No conversion between kinds: a key holding the text "5" gives `def`, just like a missing key.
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

// True for either kind, so GetInt() may still return its default for a key that exists.
bool PreferenceStore::HasKey(const std::string& key) const {
  return values_.count(key) > 0;
}

// Marks the store dirty even if the key was absent. The freed entry does not go back to the
// spares.
void PreferenceStore::DeleteKey(const std::string& key) {
  values_.erase(key);
  dirty_ = true;
}

void PreferenceStore::DeleteAll() {
  values_.clear();
  dirty_ = true;
}

// The refill comes before every early return, so memory-only stores and refused saves get new
// spares too.
bool PreferenceStore::Save() {
  // The spares are made again at a save (a moment that may allocate) once
  // half are used; a store that takes a few new keys now and then never
  // gets there in play.
  if (spare_.size() < kSpareEntries / 2) RefillSpares();
  // The path is empty until Open() is called; the fallback store therefore reports success without
  // writing.
  if (file_.empty()) return true;  // memory only
  if (unreadable_) {
    spdlog::error(
        "preferences not saved: {} could not be read at start, and a save would replace it",
        file_.string());
    return false;
  }
  const nlohmann::json j = Contents();
  const std::string text = j.dump(2) + "\n";
  if (text.size() > kSavedFileLimit) {
    // The next start would set such a file aside: the one on disk stays.
    spdlog::error(
        "preferences not saved: the store has grown to {} bytes, more than the {} a saved file "
        "may hold",
        text.size(), kSavedFileLimit);
    return false;
  }
  std::error_code ec;
  // The error code is not examined: if the folder could not be made, the write below fails and its
  // message is logged.
  std::filesystem::create_directories(dir_, ec);
  std::string error;
  if (!WriteFileAtomically(file_, text, &error)) {
    spdlog::error("preferences not saved: {}", error);
    return false;
  }
  // Cleared only after a successful write, so dirty() still shows unsaved changes after a failure.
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
