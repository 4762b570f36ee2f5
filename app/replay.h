#pragma once
// Replays: a run written down as it plays (--record F) and played back to the
// same game (--replay F). What a run does follows from its seed, its frame
// length, its settings and scenes, the saved state it starts from and the
// pointer events each frame applies; a replay file holds all of them.
//
// The file is JSON lines, readable by a person:
//   the run (first line):
//     {"multidrop_replay":1,"build":"a4a30a8f1c2e","seed":"1",
//      "frame_time":0.016666666666666666,"content_hash":"5d1e...","headless":true,
//      "dev_panel":false,"stages":1,"level":-1,"prefs":{...},"data_files":{...}}
//   one line per event, in the order the frames applied them:
//     {"f":1,"e":"size","w":540,"h":960}       the screen's size from frame 1 on
//     {"f":31,"e":"down","x":270,"y":302.5}    also "move" and "up"; pixels, y up
//   the end (last line):
//     {"end":1520}                             the frames the run ran
//
// "content_hash" is a hash of config/*.json and scenes/**/*.json; "prefs" the
// preference store's content at start; "data_files" the other files of the
// data directory that change play (the local remote settings), as text;
// "headless" whether the ad and review cards closed by themselves (a headless
// run) or waited for the player (a window); "stages" and "level" the run's
// --stages and --level. A replay is refused (with the file and what does not
// match) when its format is not this build's, its content hash is not this
// build's config/ and scenes/, or its form is broken; another build version
// is only a warning.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input.h"

namespace md {

const char* BuildVersion();  // git describe of the build (cmake/build_version.cmake)

inline constexpr int kReplayFormat = 1;
// Limits on what is read: a file, its first line, an event line, a data file.
inline constexpr uintmax_t kMaxReplayBytes = 64u << 20;
inline constexpr size_t kMaxReplayHeaderBytes = 4u << 20;
inline constexpr size_t kMaxReplayEventBytes = 256;
inline constexpr size_t kMaxReplayDataFileBytes = 1u << 20;
// The frame lengths a run can have, in seconds.
inline constexpr double kMinFrameTime = 1.0 / 240.0, kMaxFrameTime = 1.0 / 5.0;

struct ReplayHeader {
  std::string build;
  uint64_t seed = 0;
  double frameTime = 1.0 / 60.0;
  std::string contentHash;
  bool headless = true;
  bool devPanel = false;
  int stages = 0;
  int level = -1;
  nlohmann::json prefs = nlohmann::json::object();
  std::map<std::string, std::string> dataFiles;
};

struct ReplayEvent {
  enum Kind : uint8_t { kDown, kUp, kMove, kSize };
  int64_t frame = 0;
  Kind kind = kMove;
  float x = 0, y = 0;  // the position; kSize: width and height
};

struct Replay {
  ReplayHeader header;
  std::vector<ReplayEvent> events;
  int64_t endFrame = 0;
};

// The files of the data directory a replay carries (besides prefs.json).
const std::vector<std::string>& ReplayDataFileNames();

// A 64-bit hash (16 hex digits) of config/*.json and scenes/**/*.json under
// `root`: each file's path below root and its text without the whitespace
// between JSON tokens (the browser build packs its scenes so), in path order.
std::string ContentHash(const std::filesystem::path& root);

// Reads and checks `file`. False with `error` naming the file and what is
// wrong: too large, not a replay, another format, a line that is broken, or
// a content hash that is not `contentHash` (when that is not empty).
bool ReadReplay(const std::filesystem::path& file, const std::string& contentHash, Replay& out,
                std::string& error);
// The same, from text (`label` names it in messages).
bool ParseReplay(const std::string& text, const std::string& label, const std::string& contentHash,
                 Replay& out, std::string& error);

// The data directory a replay plays in: `given` when it is empty or missing
// (never a folder that holds something: a replay must not touch a real
// save), else a new temporary folder; the recorded saved state and data
// files are written into it. False with `error`.
bool PrepareReplayDataDir(const Replay& replay, const std::filesystem::path& given,
                          std::filesystem::path& dir, bool& temporary, std::string& error);

// Writes a run as it plays: the header at once, each frame's events as the
// input applies them, the end at Finish. The file is written as F.part and
// moved to F when finished, so F is never a recording cut short.
class ReplayRecorder {
 public:
  ~ReplayRecorder();
  bool Open(const std::filesystem::path& file, const ReplayHeader& header, std::string& error);
  // Taps the input from now on (an engine must exist).
  void Attach();
  // Writes the end line and moves the file into place.
  bool Finish(int64_t frames, std::string& error);
  const std::filesystem::path& file() const { return file_; }
  bool open() const { return out_ != nullptr; }

 private:
  void Frame(int64_t frame, const std::vector<PointerEvent>& events);
  std::filesystem::path file_, part_;
  FILE* out_ = nullptr;
  int width_ = 0, height_ = 0;
};

// Plays a replay's events into the input (nothing else reaches it meanwhile)
// and its screen size into the screen, and ends the run at its last frame.
class ReplayPlayer final : public EngineModule {
 public:
  explicit ReplayPlayer(const Replay& replay) : replay_(replay) {}
  ~ReplayPlayer() override;
  void Attach(Engine& engine);
  void EndFrame() override;
  // The last frame the run reached.
  int64_t framesPlayed() const { return played_; }

 private:
  void Feed(int64_t frame, std::vector<PointerEvent>& events);
  const Replay& replay_;
  Engine* engine_ = nullptr;
  size_t next_ = 0;
  int width_ = 0, height_ = 0;
  int64_t played_ = 0;
};

}  // namespace md
