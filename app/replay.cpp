/*
 * Records a run's pointer input and screen sizes to a text file and plays it back frame by frame.
 * The format is one JSON object per line: the run's header, then events in frame order, then an
 * end line. ReplayRecorder writes it through the input tap, into a .part file that Finish renames.
 * ParseReplay checks it line by line into a Replay, and PrepareReplayDataDir writes the header's
 * saved state into an empty folder. ReplayPlayer then feeds the events through the input source
 * and asks the engine to quit at the end frame. ContentHash ties a recording to the settings and
 * scenes it was made with.
 */
#include "app/replay.h"

#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include "engine/core/atomic_file.h"
#include "engine/core/json_read.h"
#include "engine/render/screen.h"

namespace md {

namespace fs = std::filesystem;

namespace {

// Small enough that ParseEvent can keep a width or height in a float and Feed can cast it back to
// the same int.
constexpr int kMaxScreenSide = 16384;

// Takes the running hash so that calls can be chained; the multiplication wraps modulo 2^64.
// Without the unsigned cast, a byte such as 0xE9 could be sign-extended and flip the upper bits as
// well.
uint64_t Fnv1a(uint64_t h, const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 0x100000001b3ull;
  return h;
}

// A JSON text without the whitespace between its tokens (strings kept byte
// for byte): the browser build packs its scene files so, and both builds
// must hash the same content.
std::string WithoutJsonSpace(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool inString = false, escaped = false;
  // {"a b": 1} becomes {"a b":1}: the space inside the string stays, the one after the colon goes.
  for (char c : text) {
    if (inString) {
      out += c;
      // An escaped character cannot close the string or start another escape. So \" stays inside,
      // while in "\\" the second backslash uses up the escape and the quote after it closes the
      // string.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
      out += c;
    } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
      out += c;
    }
  }
  return out;
}

// Zero-padded to 16 lowercase digits, the form ParseHeader demands, so hashes can be compared as
// plain strings. The 17th byte of the buffer is for the terminating zero.
std::string Hex64(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// Sets `text` only once the file has been read in full; on failure it is left as it was and
// `error` names the file.
bool ReadText(const fs::path& file, uintmax_t limit, std::string& text, std::string& error) {
  std::error_code ec;
  // The size is asked for first, so that a file over the limit is refused before it is loaded into
  // memory.
  const uintmax_t size = fs::file_size(file, ec);
  if (ec) {
    error = file.string() + ": cannot be read (" + ec.message() + ")";
    return false;
  }
  if (size > limit) {
    error = file.string() + ": " + std::to_string(size) + " bytes, more than the " +
            std::to_string(limit >> 20) + " MiB a replay may have";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  // An open that failed leaves its mark on `in`, which this catches. An empty file passes, since
  // inserting nothing marks `buf` and not `in`; ParseReplay then reports it as empty.
  if (!in.good() && !in.eof()) {
    error = file.string() + ": cannot be read";
    return false;
  }
  text = buf.str();
  if (text.size() > limit) {  // grew while read
    error =
        file.string() + ": more than the " + std::to_string(limit >> 20) + " MiB a replay may have";
    return false;
  }
  return true;
}

bool ParseSeedText(const std::string& text, uint64_t& out) {
  // Twenty digits is the length of 2^64-1, 18446744073709551615. The digit test also keeps out
  // what strtoull would take: leading spaces and signs, where "-1" would wrap to the largest seed.
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would spoil
  // a good seed. A twenty-digit text can still overflow: 18446744073709551616 is refused here.
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (errno == ERANGE || *end) return false;
  out = v;
  return true;
}

// The checks of one line's fields: `what` names the line in messages.
class Fields {
 public:
  // Keeps references to the JSON and to the error text, so both must outlive this object.
  Fields(const nlohmann::json& j, std::string what, std::string& error)
      : j_(j), what_(std::move(what)), error_(error) {}

  // Refuses unknown keys but does not ask for the listed ones to be there; a missing key is found
  // by Get when the field is read.
  bool Only(std::initializer_list<const char*> keys) {
    for (auto it = j_.begin(); it != j_.end(); ++it) {
      const std::string& k = it.key();
      if (std::find_if(keys.begin(), keys.end(), [&](const char* n) { return k == n; }) ==
          keys.end())
        return Fail("has a field \"" + k + "\" that a replay does not have");
    }
    return true;
  }
  // The pointer leads into the JSON object itself. On null the error is already set, so callers
  // just return false.
  const nlohmann::json* Get(const char* key) {
    auto it = j_.find(key);
    if (it == j_.end()) {
      Fail(std::string("has no \"") + key + "\"");
      return nullptr;
    }
    return &*it;
  }
  bool Int(const char* key, int64_t lo, int64_t hi, int64_t& out) {
    const nlohmann::json* v = Get(key);
    if (!v) return false;
    // A JSON number above INT64_MAX would turn negative in get<int64_t>: 18446744073709551615
    // would become -1, which "level" allows. Hence the unsigned comparison first, which needs `hi`
    // to be zero or more.
    if (!v->is_number_integer() || (v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(hi)))
      return Fail(std::string("\"") + key + "\" is not a whole number");
    // Written before the range check, so `out` means something only when true is returned.
    out = v->get<int64_t>();
    if (out < lo || out > hi)
      return Fail(std::string("\"") + key + "\" is " + std::to_string(out) + ", not from " +
                  std::to_string(lo) + " to " + std::to_string(hi));
    return true;
  }
  bool Number(const char* key, double& out) {
    const nlohmann::json* v = Get(key);
    if (!v) return false;
    if (!v->is_number()) return Fail(std::string("\"") + key + "\" is not a number");
    out = v->get<double>();
    if (!std::isfinite(out)) return Fail(std::string("\"") + key + "\" is not finite");
    return true;
  }
  bool Bool(const char* key, bool& out) {
    const nlohmann::json* v = Get(key);
    if (!v) return false;
    if (!v->is_boolean()) return Fail(std::string("\"") + key + "\" is not true or false");
    out = v->get<bool>();
    return true;
  }
  bool Text(const char* key, std::string& out) {
    const nlohmann::json* v = Get(key);
    if (!v) return false;
    if (!v->is_string()) return Fail(std::string("\"") + key + "\" is not a text");
    out = v->get<std::string>();
    return true;
  }
  // Returns false so that a check can report and leave in one statement.
  bool Fail(const std::string& message) {
    error_ = what_ + " " + message;
    return false;
  }

 private:
  const nlohmann::json& j_;
  std::string what_;
  std::string& error_;
};

// Expects ParseReplay to have matched the format number already. The header is filled as fields
// pass, so after a failure it may be partly set.
bool ParseHeader(const nlohmann::json& j, const std::string& label, ReplayHeader& h,
                 std::string& error) {
  Fields f(j, label + ": line 1 (the run)", error);
  if (!f.Only({"multidrop_replay", "build", "seed", "frame_time", "content_hash", "headless",
               "dev_panel", "stages", "level", "prefs", "data_files"}))
    return false;
  // The seed travels as a decimal text, written by Open with std::to_string, which keeps its full
  // 64 bits.
  std::string seed;
  if (!f.Text("build", h.build) || !f.Text("seed", seed)) return false;
  if (!ParseSeedText(seed, h.seed))
    return f.Fail("\"seed\" is \"" + seed + "\", not a whole number from 0 to 2^64-1");
  if (!f.Number("frame_time", h.frameTime)) return false;
  // The ends as a float holds them (the engine's frame length is a float).
  if (h.frameTime < kMinFrameTime * (1 - 1e-6) || h.frameTime > kMaxFrameTime * (1 + 1e-6))
    return f.Fail("\"frame_time\" is " + std::to_string(h.frameTime) +
                  " s, not from 1/240 to 1/5 s");
  if (!f.Text("content_hash", h.contentHash)) return false;
  if (h.contentHash.size() != 16 ||
      h.contentHash.find_first_not_of("0123456789abcdef") != std::string::npos)
    return f.Fail("\"content_hash\" is not 16 hex digits");
  // The INT32_MAX bounds make the casts to int below lossless. A level may be -1, while stages
  // start at 0.
  int64_t stages = 0, level = 0;
  if (!f.Bool("headless", h.headless) || !f.Bool("dev_panel", h.devPanel) ||
      !f.Int("stages", 0, INT32_MAX, stages) || !f.Int("level", -1, INT32_MAX, level))
    return false;
  h.stages = int(stages);
  h.level = int(level);
  const nlohmann::json* prefs = f.Get("prefs");
  if (!prefs) return false;
  if (!prefs->is_object()) return f.Fail("\"prefs\" is not an object of key: value");
  for (auto& [k, v] : prefs->items()) {
    // The unsigned branch compares before any signed conversion, so a huge value cannot wrap into
    // range: 2147483647 passes, 2147483648 does not. Negative numbers take the signed branch.
    // Fractions and booleans are neither integer nor text and are refused.
    const bool isInt =
        v.is_number_integer() &&
        (v.is_number_unsigned() ? v.get<uint64_t>() <= uint64_t(INT32_MAX)
                                : v.get<int64_t>() >= INT32_MIN && v.get<int64_t>() <= INT32_MAX);
    if (!isInt && !v.is_string())
      return f.Fail("\"prefs\": \"" + k + "\" is neither a 32-bit integer nor a text");
  }
  h.prefs = *prefs;
  const nlohmann::json* files = f.Get("data_files");
  if (!files) return false;
  if (!files->is_object()) return f.Fail("\"data_files\" is not an object of name: text");
  const auto& names = ReplayDataFileNames();
  for (auto& [k, v] : files->items()) {
    // PrepareReplayDataDir joins these keys to the data folder as file names, so a key has to
    // match the list exactly; one with a path in it, such as ../x.json, stops here. Files from the
    // list may be absent.
    if (std::find(names.begin(), names.end(), k) == names.end())
      return f.Fail("\"data_files\" holds \"" + k + "\", which is not a file a replay carries");
    // The size is read through a reference, so an oversized text is not copied first. The message
    // spells the limit out and has to change together with kMaxReplayDataFileBytes.
    if (!v.is_string() || v.get_ref<const std::string&>().size() > kMaxReplayDataFileBytes)
      return f.Fail("\"data_files\": \"" + k + "\" is not a text of at most 1 MiB");
    h.dataFiles[k] = v.get<std::string>();
  }
  return true;
}

// Reads one event line. `lastFrame` is the frame of the event before it: several events may share
// a frame, but none may go back, because Feed walks the list once from front to back. After frame
// 7, another 7 passes and 6 fails.
bool ParseEvent(const nlohmann::json& j, const std::string& what, int64_t lastFrame, ReplayEvent& e,
                std::string& error) {
  Fields f(j, what, error);
  std::string kind;
  int64_t frame = 0;
  if (!f.Int("f", 1, INT64_MAX / 2, frame) || !f.Text("e", kind)) return false;
  if (frame < lastFrame)
    return f.Fail("comes at frame " + std::to_string(frame) + ", before the event above it (" +
                  std::to_string(lastFrame) + ")");
  e.frame = frame;
  if (kind == "size") {
    int64_t w = 0, h = 0;
    // The allowed keys depend on the kind, so this check waits until "e" has been read.
    if (!f.Only({"f", "e", "w", "h"}) || !f.Int("w", 1, kMaxScreenSide, w) ||
        !f.Int("h", 1, kMaxScreenSide, h))
      return false;
    // A size event reuses x and y for width and height; Feed reads them back that way.
    e.kind = ReplayEvent::kSize;
    e.x = float(w);
    e.y = float(h);
    return true;
  }
  if (kind == "down")
    e.kind = ReplayEvent::kDown;
  else if (kind == "up")
    e.kind = ReplayEvent::kUp;
  else if (kind == "move")
    e.kind = ReplayEvent::kMove;
  else
    return f.Fail("is a \"" + kind + "\" event; a replay has down, move, up and size");
  double x = 0, y = 0;
  auto coord = [&](const char* key, double& v) {
    const nlohmann::json* p = f.Get(key);
    // Number would refuse a null, so it is handled first. A missing key also leaves `p` null, but
    // then Get has set the error and the lambda returns false.
    if (p && p->is_null()) {  // recorded as not a number
      v = std::numeric_limits<double>::quiet_NaN();
      return true;
    }
    return p && f.Number(key, v);
  };
  if (!f.Only({"f", "e", "x", "y"}) || !coord("x", x) || !coord("y", y)) return false;
  // Comparisons with NaN are false, so a position recorded as null gets past this limit.
  if (std::fabs(x) > 1e7 || std::fabs(y) > 1e7) return f.Fail("has a position far off the screen");
  e.x = float(x);
  e.y = float(y);
  return true;
}

// The words must stay those that ParseEvent accepts, or new recordings could not be read back.
const char* KindName(PointerEvent::Kind k) {
  switch (k) {
    case PointerEvent::kDown:
      return "down";
    case PointerEvent::kUp:
      return "up";
    case PointerEvent::kMove:
      return "move";
  }
  return "move";
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid.
const std::vector<std::string>& ReplayDataFileNames() {
  static const std::vector<std::string> names = {"remote-settings.json",
                                                 "remote-settings.cache.json"};
  return names;
}

// Covers the .json files directly in config/ and those at any depth in scenes/. A folder that
// cannot be opened adds no files; with none at all the result is the starting value,
// cbf29ce484222325. Names are relative to `root` and use forward slashes, so where the tree lies
// does not change the hash.
std::string ContentHash(const fs::path& root) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = fs::directory_iterator(root / "config", ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file() && it->path().extension() == ".json")
      files.push_back(fs::relative(it->path(), root, ec).generic_string());
  }
  ec.clear();
  for (auto it = fs::recursive_directory_iterator(root / "scenes", ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file() && it->path().extension() == ".json")
      files.push_back(fs::relative(it->path(), root, ec).generic_string());
  }
  // Directory iteration has no fixed order; without sorting, the same content could hash
  // differently on two machines.
  std::sort(files.begin(), files.end());
  uint64_t h = 0xcbf29ce484222325ull;
  for (const std::string& name : files) {
    std::ifstream in(root / name, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    // A file that cannot be opened is hashed as a fixed marker, so it does not look the same as an
    // empty one.
    const std::string body =
        in.good() || in.eof() ? WithoutJsonSpace(buf.str()) : std::string("\x01unreadable");
    const std::string size = std::to_string(body.size());
    h = Fnv1a(h, name.c_str(), name.size() + 1);  // with its terminating zero
    // The size and the zero bytes mark where each part ends, so bytes cannot move between a name,
    // a body and the next file unnoticed. A config/a.json holding {} goes in as its name, a zero,
    // "2", a zero, then the two braces.
    h = Fnv1a(h, size.c_str(), size.size() + 1);
    h = Fnv1a(h, body.data(), body.size());
  }
  return Hex64(h);
}

// An empty `contentHash` turns off the comparison with this build's content, as in ParseReplay.
bool ReadReplay(const fs::path& file, const std::string& contentHash, Replay& out,
                std::string& error) {
  std::string text;
  if (!ReadText(file, kMaxReplayBytes, text, error)) return false;
  return ParseReplay(text, file.string(), contentHash, out, error);
}

// `out` is reset at the start and filled along the way, so it is complete only when true is
// returned. `label` stands for the source in messages.
bool ParseReplay(const std::string& text, const std::string& label, const std::string& contentHash,
                 Replay& out, std::string& error) {
  out = Replay{};
  // Repeats ReadText's limit for callers that pass a text directly.
  if (text.size() > kMaxReplayBytes) {
    error = label + ": more than the 64 MiB a replay may have";
    return false;
  }
  size_t at = 0;
  int64_t lineNo = 0;
  bool ended = false;
  // The lowest frame an event may have, so the first event cannot fail the order check.
  int64_t lastFrame = 1;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    // The last line may lack its newline. For "a\nb" the second pass has nl = 3 and at = 4, which
    // ends the loop; for "a\n" at = 2 equals the size, so no extra empty line is seen.
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(at, nl - at);
    at = nl + 1;
    ++lineNo;
    // Lets a file with CRLF line ends parse too.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string what = label + ": line " + std::to_string(lineNo);
    if (ended) {
      if (line.find_first_not_of(" \t") == std::string::npos) continue;
      error = what + " comes after the end line";
      return false;
    }
    // Checked before parsing, so an overlong line costs no JSON work. The header has its own
    // limit, as it carries the prefs and data files.
    const size_t limit = lineNo == 1 ? kMaxReplayHeaderBytes : kMaxReplayEventBytes;
    if (line.size() > limit) {
      error = what + " is " + std::to_string(line.size()) + " bytes long, more than a replay's " +
              std::to_string(limit) + (lineNo == 1 ? " for the run" : " for an event");
      return false;
    }
    nlohmann::json j;
    try {
      j = ParseJsonLimited(line, 8);
    } catch (const JsonError& e) {
      error = lineNo == 1 ? label + ": not a multidrop replay (its first line is not JSON)"
                          : e.Describe(what);
      return false;
    }
    if (!j.is_object()) {
      error = lineNo == 1 ? label + ": not a multidrop replay (its first line is not an object)"
                          : what + " is not a JSON object";
      return false;
    }
    if (lineNo == 1) {
      auto v = j.find("multidrop_replay");
      if (v == j.end()) {
        error = label + ": not a multidrop replay (its first line has no \"multidrop_replay\")";
        return false;
      }
      if (!v->is_number_integer()) {
        error = label + ": line 1 (the run): \"multidrop_replay\" is not a format number";
        return false;
      }
      // Compared before the other fields are looked at, so a replay of another format is reported
      // as such and not for a field this format lacks.
      if (v->get<int64_t>() != kReplayFormat) {
        error = label + ": replay format " + std::to_string(v->get<int64_t>()) +
                "; this build plays format " + std::to_string(kReplayFormat);
        return false;
      }
      if (!ParseHeader(j, label, out.header, error)) return false;
      continue;
    }
    // An object with an "end" key is taken as the end line whatever else it holds; Only then
    // refuses further keys.
    if (j.contains("end")) {
      Fields f(j, what + " (the end)", error);
      if (!f.Only({"end"}) || !f.Int("end", 1, INT64_MAX / 2, out.endFrame)) return false;
      // The player quits at the end frame, so an event after it would not be played. The same
      // frame is allowed.
      if (!out.events.empty() && out.endFrame < out.events.back().frame)
        return f.Fail("is frame " + std::to_string(out.endFrame) + ", before the last event's " +
                      std::to_string(out.events.back().frame));
      ended = true;
      continue;
    }
    ReplayEvent e;
    if (!ParseEvent(j, what, lastFrame, e, error)) return false;
    lastFrame = e.frame;
    out.events.push_back(e);
  }
  if (lineNo == 0) {
    error = label + ": empty, not a multidrop replay";
    return false;
  }
  // Finish is what writes the end line, so a .part file left by an unfinished recorder is refused
  // here.
  if (!ended) {
    error = label + ": has no end line: the recording was cut short";
    return false;
  }
  // Comes last, so faults in the replay itself are reported before a mismatch with this build.
  if (!contentHash.empty() && out.header.contentHash != contentHash) {
    error = label + ": recorded with other settings or scenes (content hash " +
            out.header.contentHash + "; this build's config/ and scenes/ hash to " + contentHash +
            ")";
    return false;
  }
  return true;
}

// Sets `temporary` when the folder was made here under the system's temporary directory. Nothing
// here removes that folder, but `dir` and `temporary` are set before the files are written, so a
// caller can find it even if a write fails.
bool PrepareReplayDataDir(const Replay& replay, const fs::path& given, fs::path& dir,
                          bool& temporary, std::string& error) {
  std::error_code ec;
  temporary = false;
  if (!given.empty()) {
    if (fs::exists(given, ec)) {
      if (!fs::is_directory(given, ec)) {
        error = "--data-dir " + given.string() + " is not a folder";
        return false;
      }
      // A folder whose content cannot be listed is refused like one that holds files.
      if (!fs::is_empty(given, ec) || ec) {
        error = "--data-dir " + given.string() +
                " holds files: a replay plays only in an empty or new folder, so that it never "
                "replaces a saved game";
        return false;
      }
    }
    // Does nothing, without an error, when the empty folder is already there.
    fs::create_directories(given, ec);
    if (ec) {
      error = "cannot create the data directory " + given.string() + ": " + ec.message();
      return false;
    }
    dir = given;
  } else {
    std::string templ = (fs::temp_directory_path(ec) / "multidrop-replay-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer, and
    // `templ` holds the real path afterwards.
    if (!::mkdtemp(templ.data())) {
      error = "cannot make a temporary data directory (" + templ + "): " + std::strerror(errno);
      return false;
    }
    dir = templ;
    temporary = true;
  }
  std::string why;
  // ParseHeader lets nothing but an object through as prefs, so a parsed replay gets a prefs.json
  // even if it is just {}.
  if (!WriteFileAtomically(dir / "prefs.json", replay.header.prefs.dump(2) + "\n", &why)) {
    error = "the replay's saved state: " + why;
    return false;
  }
  for (const auto& [name, text] : replay.header.dataFiles) {
    if (!WriteFileAtomically(dir / name, text, &why)) {
      error = "the replay's " + name + ": " + why;
      return false;
    }
  }
  return true;
}

// ----------------------------------------------------------------- recorder

ReplayRecorder::~ReplayRecorder() {
  // `out_` still open means that Finish did not run. The .part file is kept, and the final name is
  // not touched.
  if (out_) {
    std::fclose(out_);
    spdlog::warn("replay {}: not finished; what was recorded is in {}", file_.string(),
                 part_.string());
  }
}

// Writes under a .part name, so an earlier recording with the final name stays whole until Finish
// replaces it. On failure `out_` is null, and the destructor has nothing to close or warn about.
bool ReplayRecorder::Open(const fs::path& file, const ReplayHeader& h, std::string& error) {
  file_ = file;
  part_ = file.string() + ".part";
  out_ = std::fopen(part_.c_str(), "w");
  if (!out_) {
    error = "--record: cannot write " + part_.string() + ": " + std::strerror(errno);
    return false;
  }
  // Ordered, so that the keys appear in the file in the order they are set here, the format number
  // first.
  nlohmann::ordered_json j;
  j["multidrop_replay"] = kReplayFormat;
  j["build"] = h.build;
  j["seed"] = std::to_string(h.seed);
  j["frame_time"] = h.frameTime;
  j["content_hash"] = h.contentHash;
  j["headless"] = h.headless;
  j["dev_panel"] = h.devPanel;
  j["stages"] = h.stages;
  j["level"] = h.level;
  j["prefs"] = h.prefs;
  j["data_files"] = nlohmann::ordered_json::object();
  for (const auto& [name, text] : h.dataFiles) j["data_files"][name] = text;
  // A data file that is not UTF-8 is carried with its bad bytes replaced.
  const std::string line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The dump has no line breaks of its own, and those inside strings are escaped, so the header
  // stays on the one line ParseReplay expects.
  if (std::fprintf(out_, "%s\n", line.c_str()) < 0) {
    error = "--record: cannot write " + part_.string() + ": " + std::strerror(errno);
    std::fclose(out_);
    out_ = nullptr;
    return false;
  }
  return true;
}

// The tap holds `this`, so the recorder must stay alive and in place until Finish clears it.
void ReplayRecorder::Attach() {
  Input::SetTap(
      [this](int64_t frame, const std::vector<PointerEvent>& events) { Frame(frame, events); });
}

void ReplayRecorder::Frame(int64_t frame, const std::vector<PointerEvent>& events) {
  if (!out_) return;
  // A size line is written when the size differs from the last one recorded, ahead of that frame's
  // pointer events.
  if (Screen::width() != width_ || Screen::height() != height_) {
    width_ = Screen::width();
    height_ = Screen::height();
    std::fprintf(out_, "{\"f\":%lld,\"e\":\"size\",\"w\":%d,\"h\":%d}\n",
                 static_cast<long long>(frame), width_, height_);
  }
  // Nine significant digits give back the same float; a position that is
  // not a number (a degenerate camera's) is written as null, which JSON has.
  auto coord = [](float v, char* buf, size_t n) {
    // Infinities are written as null too, so they come back as NaN.
    if (std::isfinite(v))
      std::snprintf(buf, n, "%.9g", double(v));
    else
      std::snprintf(buf, n, "null");
    return buf;
  };
  // Two buffers, because both results are used in the same fprintf; with one, x and y would print
  // the same text.
  char x[32], y[32];
  for (const PointerEvent& e : events)
    std::fprintf(out_, "{\"f\":%lld,\"e\":\"%s\",\"x\":%s,\"y\":%s}\n",
                 static_cast<long long>(frame), KindName(e.kind), coord(e.pos.x, x, sizeof x),
                 coord(e.pos.y, y, sizeof y));
}

bool ReplayRecorder::Finish(int64_t frames, std::string& error) {
  // Taken off before the file is closed, and even when none is open, so that no further frames
  // arrive through the tap.
  Input::SetTap(nullptr);
  if (!out_) {
    error = "--record " + file_.string() + ": the recording was not open";
    return false;
  }
  // ParseReplay accepts end frames from 1, so a run of 0 frames is written as ending at 1.
  std::fprintf(out_, "{\"end\":%lld}\n", static_cast<long long>(std::max<int64_t>(frames, 1)));
  // The error flag stays set once a write has failed, so this covers the unchecked fprintf calls
  // in Frame. It must be read before fclose, which can itself fail while flushing the last buffer.
  const bool bad = std::ferror(out_) != 0;
  const bool closed = std::fclose(out_) == 0;
  out_ = nullptr;
  if (bad || !closed) {
    error = "--record: writing " + part_.string() + " failed (a full disk?); it is incomplete";
    return false;
  }
  std::error_code ec;
  // Replaces an older file of the same name. If the move fails, the finished recording is still
  // there under its .part name.
  fs::rename(part_, file_, ec);
  if (ec) {
    error =
        "--record: cannot move " + part_.string() + " to " + file_.string() + ": " + ec.message();
    return false;
  }
  return true;
}

// ------------------------------------------------------------------- player

ReplayPlayer::~ReplayPlayer() {
  // Undoes Attach, if it ran: the input source holds `this`. The engine must therefore outlive the
  // player.
  if (engine_) {
    Input::SetSource(nullptr);
    engine_->RemoveModule(this);
  }
}

void ReplayPlayer::Attach(Engine& engine) {
  engine_ = &engine;
  engine.AddModule(this);
  Input::SetSource(
      [this](int64_t frame, std::vector<PointerEvent>& events) { Feed(frame, events); });
}

// Hands over the events due by `frame` and moves `next_` past them, so each is delivered once.
// With events at frames 3, 3 and 5, the call for 3 gives two, the call for 4 none and the call for
// 5 the last. The <= also delivers events whose own frame was skipped.
void ReplayPlayer::Feed(int64_t frame, std::vector<PointerEvent>& events) {
  const std::vector<ReplayEvent>& all = replay_.events;
  for (; next_ < all.size() && all[next_].frame <= frame; ++next_) {
    const ReplayEvent& e = all[next_];
    // Sizes go to the screen and not to the game as input; if a frame has several, the last one
    // counts.
    if (e.kind == ReplayEvent::kSize) {
      width_ = int(e.x);
      height_ = int(e.y);
      continue;
    }
    const PointerEvent::Kind k = e.kind == ReplayEvent::kDown ? PointerEvent::kDown
                                 : e.kind == ReplayEvent::kUp ? PointerEvent::kUp
                                                              : PointerEvent::kMove;
    events.push_back({k, glm::vec2(e.x, e.y)});
  }
  // Every frame: a window resized meanwhile does not change the game's screen.
  if (width_ > 0) Screen::SetSize(width_, height_);
}

// Notes how far the run has got, then asks for the quit. The >= still ends the run if the count
// passes the end frame without equalling it.
void ReplayPlayer::EndFrame() {
  if (!engine_) return;
  played_ = engine_->frameCount();
  if (played_ >= replay_.endFrame) engine_->RequestQuit();
}

}  // namespace md
