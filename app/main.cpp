// multidrop: parse the command line, set up the data directory, logging, the
// preference store and the engine, run the start-up hooks, load the boot
// scene, then run frames until asked to stop, and save on the way out.
#include <spdlog/spdlog.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>

#include "app/app.h"
#include "app/bot.h"
#include "app/register_types.h"
#include "app/replay.h"
#include "app/screen_show.h"
#if defined(__EMSCRIPTEN__)
#include "app/browser.h"
#endif
#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/prefs/prefs.h"
#include "engine/render/screen.h"
#include "game/game_scenes.h"
#include "game/stage/play_options.h"
#include "game/stage/pref_keys.h"
#include "game/stage/stage_manager.h"
#include "game/stage/stage_report.h"

namespace {

// The program's name (its log file, its HTTP user agent) and the prefix of
// the environment variables that override its settings.
constexpr const char* kAppName = "multidrop";
constexpr const char* kEnvPrefix = "MULTIDROP_";

volatile std::sig_atomic_t g_stopSignal = 0;

extern "C" void OnStopSignal(int sig) {
  g_stopSignal = sig;
}

// Ctrl-C and a termination request quit as the window's close button does.
// SA_RESETHAND: a second one ends the program at once.
void InstallStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

// A number of seconds: finite and not negative (CLI11's own check lets NaN
// through, and --quit-after nan would never quit).
const CLI::Validator kSeconds(
    [](std::string& text) -> std::string {
      double v = 0;
      if (!CLI::detail::lexical_cast(text, v) || !std::isfinite(v) || v < 0)
        return "'" + text + "' is not a number of seconds (finite, 0 or more)";
      return "";
    },
    "SECONDS");

// The seed: decimal digits only (no sign: "-1" would wrap), within 64 bits.
bool ParseSeed(const std::string& text, uint64_t& out) {
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  try {
    out = std::stoull(text, nullptr, 10);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// The shortest and longest virtual frame of --frame-time (and of a replay):
// 240 and 5 frames a second.
using md::kMaxFrameTime;
using md::kMinFrameTime;

// A frame length: a decimal number ("0.025") or a fraction of two numbers
// ("1/40"), finite and from 1/240 to 1/5 of a second (a hair of rounding
// either side is taken as the end itself).
bool ParseFrameTime(const std::string& text, double& out) {
  auto number = [](const std::string& t, double& v) {
    if (t.empty() || t.find_first_not_of("0123456789.eE+-") != std::string::npos) return false;
    return CLI::detail::lexical_cast(t, v) && std::isfinite(v);
  };
  double v = 0;
  if (const size_t slash = text.find('/'); slash != std::string::npos) {
    double a = 0, b = 0;
    if (!number(text.substr(0, slash), a) || !number(text.substr(slash + 1), b) || b <= 0)
      return false;
    v = a / b;
  } else if (!number(text, v)) {
    return false;
  }
  if (!std::isfinite(v) || v < kMinFrameTime * (1 - 1e-9) || v > kMaxFrameTime * (1 + 1e-9))
    return false;
  out = std::clamp(v, kMinFrameTime, kMaxFrameTime);
  return true;
}

// A whole number of a flag within [lo, hi]; false with a message naming the
// flag and the range (CLI11's own range check names neither in plain numbers).
bool ParseWholeNumber(const char* flag, const std::string& text, long long lo, long long hi,
                      int& out) {
  long long v = 0;
  const bool digits =
      !text.empty() && text.size() <= 19 &&
      text.find_first_not_of("0123456789", text[0] == '-' ? 1 : 0) == std::string::npos &&
      text != "-";
  if (digits) {
    try {
      v = std::stoll(text, nullptr, 10);
    } catch (const std::exception&) {
      v = hi + 1;
    }
  }
  if (!digits || v < lo || v > hi) {
    std::fprintf(stderr, "multidrop: %s: '%s' is not a whole number from %lld to %lld\n", flag,
                 text.c_str(), lo, hi);
    return false;
  }
  out = int(v);
  return true;
}

// The checks on flags that can only fail at start; false with a message
// on stderr.
bool CheckFlags(const md::AppOptions& opts, const md::PlayOptions& play) {
  if (opts.headless && !opts.screenshot.empty()) {
    std::fprintf(stderr,
                 "multidrop: --screenshot needs the window; it cannot be used with --headless\n");
    return false;
  }
  if (opts.quitAfterScreenshot && opts.screenshot.empty()) {
    std::fprintf(stderr, "multidrop: --quit-after-screenshot needs --screenshot\n");
    return false;
  }
  if (!play.reportPath.empty() && play.reportPath != "-") {
    // Opened for appending at once, as --stats is: a missing folder shows
    // now, not at the end of the first stage.
    FILE* f = std::fopen(play.reportPath.c_str(), "a");
    if (!f) {
      std::fprintf(stderr, "multidrop: --report: cannot open '%s' for appending: %s\n",
                   play.reportPath.c_str(), std::strerror(errno));
      return false;
    }
    std::fclose(f);
  }
  return true;
}

}  // namespace

namespace md {

bool ParseWindowSize(const std::string& text, int& width, int& height, std::string* why) {
  const size_t x = text.find_first_of("xX");
  const auto side = [](const std::string& t, int& out) {
    if (t.empty() || t.size() > 6 || t.find_first_not_of("0123456789") != std::string::npos)
      return false;
    out = std::stoi(t);
    return true;
  };
  int w = 0, h = 0;
  if (x == std::string::npos || !side(text.substr(0, x), w) || !side(text.substr(x + 1), h)) {
    *why = "'" + text + "' is not a size WxH in whole pixels (e.g. 390x844)";
    return false;
  }
  if (w < kMinWindowSide || h < kMinWindowSide || w > kMaxWindowSide || h > kMaxWindowSide) {
    *why = "'" + text + "': each side must be from " + std::to_string(kMinWindowSide) + " to " +
           std::to_string(kMaxWindowSide) + " pixels";
    return false;
  }
  width = w;
  height = h;
  return true;
}

}  // namespace md

namespace {

std::filesystem::path DefaultDataDir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
    return std::filesystem::path(x) / "multidrop";
  if (const char* h = std::getenv("HOME"); h && *h)
    return std::filesystem::path(h) / ".local/share/multidrop";
  return std::filesystem::current_path() / "multidrop-data";
}

// The folder with scenes/, assets/ and config/: MULTIDROP_ROOT, the folder
// the program was built from, or the current folder.
std::filesystem::path FindAssetRoot() {
  if (const char* r = std::getenv("MULTIDROP_ROOT"); r && *r) return r;
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::path(MD_SOURCE_DIR) / "scenes", ec))
    return MD_SOURCE_DIR;
  return std::filesystem::current_path();
}

int RunHeadless(md::Engine& engine, md::VirtualClock& clock, const md::AppOptions& opts) {
  md::StatsWriter stats;
  if (!opts.stats.empty() && !stats.Open(opts.stats)) return 2;
  // The frame length as the engine keeps it (a float): the clock then counts
  // exact multiples of it, so every frame's delta is the same to the last bit
  // however long the run has been going, and a stage plays alike whenever
  // it starts.
  const double frame = double(float(opts.frameTime));
  while (!engine.quitRequested() && !md::StopSignalled()) {
    const auto t0 = std::chrono::steady_clock::now();
    clock.Advance(frame);
    engine.Frame();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    stats.Frame(engine, ms);
    if (opts.quitAfter > 0 && clock.Now() + 1e-9 >= opts.quitAfter) break;
  }
  return 0;
}

// The data directory's files that change play, for a recording; false with
// `error` when one cannot be carried.
bool ReadDataFiles(const std::filesystem::path& dir, std::map<std::string, std::string>& out,
                   std::string& error) {
  for (const std::string& name : md::ReplayDataFileNames()) {
    const std::filesystem::path file = dir / name;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) continue;
    const uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec || size > md::kMaxReplayDataFileBytes) {
      error = "--record: " + file.string() + " is larger than the 1 MiB a replay carries";
      return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    out[name] = buf.str();
  }
  return true;
}

}  // namespace

namespace md {

bool StopSignalled() {
  return g_stopSignal != 0;
}

bool StatsWriter::Open(const std::string& path) {
  if (path == "-") {
    out_ = stdout;
    return true;
  }
  out_ = std::fopen(path.c_str(), "a");
  if (!out_) {
    spdlog::error("--stats: cannot open '{}' for appending", path);
    return false;
  }
  ownsFile_ = true;
  return true;
}

void StatsWriter::Frame(Engine& e, double frameMs) {
  if (!out_) return;
  ++frames_;
  msSum_ += frameMs;
  if (e.realTime() + 1e-9 < nextAt_) return;
  const double fps = frames_ / std::max(1e-9, e.realTime() - (nextAt_ - 1.0));
  const Scene* s = e.activeScene();
  std::fprintf(out_,
               "{\"t\":%.1f,\"scene\":\"%s\",\"level\":%d,\"fps\":%.1f,\"frame_ms\":%.2f,\"physics_"
               "ms\":%.2f,"
               "\"draw_calls\":%d,\"active_balls\":%d,\"count\":%d,\"fill\":%d}\n",
               e.realTime(), s ? s->name().c_str() : "", int(ReadGauge("level")), fps,
               msSum_ / std::max(1, frames_), ReadGauge("physics_ms"), int(ReadGauge("draw_calls")),
               int(ReadGauge("active_balls")), int(ReadGauge("count")), int(ReadGauge("fill")));
  std::fflush(out_);
  frames_ = 0;
  msSum_ = 0;
  nextAt_ += 1.0;
}

}  // namespace md

int main(int argc, char** argv) {
  // Every type a scene may name, before anything loads.
  md::RegisterAllTypes();
  md::RegisterShowcaseTypes();
  CLI::App cli{"multidrop: drag the box, tip the balls, fill the goal cup"};
  md::AppOptions opts;
  md::RunSettings& run = md::Settings();
  md::PlayOptions& play = md::PlayOptions::Current();
  run.appName = kAppName;
  run.envPrefix = kEnvPrefix;
  std::string dataDir, logLevel = "info", seedText;
  int level = -1;
  cli.add_flag("--headless", opts.headless, "run without window, audio or GPU");
  std::string botProfile;
  CLI::Option* botOption =
      cli.add_option("--bot", botProfile,
                     "a built-in player plays the game; --bot human plays with a person's "
                     "reaction time and aim")
          ->expected(0, 1);
  std::string frameTimeText;
  cli.add_option("--frame-time", frameTimeText,
                 "headless: the virtual frame length in seconds, 1/240 to 1/5 (default 1/60); "
                 "a number or a fraction such as 1/30");
  std::string stagesText, levelText, ballsText;
  cli.add_option("--stages", stagesText, "stop after N stages have ended (0 = never)");
  cli.add_option("--seed", seedText,
                 "seed of the random source, 0 to 18446744073709551615 (default: from the OS)");
  cli.add_option("--data-dir", dataDir, "where the preference store and other local files live");
  cli.add_option("--level", levelText,
                 "start at stage level L (0-based): the test switch, which writes L into the saved "
                 "state as the stored level");
  cli.add_option("--screenshot", opts.screenshot, "write a PNG of the window to F (with --at)");
  std::string windowText;
  cli.add_option("--window", windowText,
                 "the window's size WxH (default 540x960; headless: the screen's size), to try "
                 "phone and tablet shapes");
  cli.add_option("--at", opts.screenshotAt, "game time in seconds of the screenshot")
      ->check(kSeconds);
  cli.add_option("--quit-after", opts.quitAfter,
                 "quit after T seconds of real (headless: virtual) time")
      ->check(kSeconds);
  cli.add_flag("--quit-after-screenshot", opts.quitAfterScreenshot,
               "quit, saving as on a normal exit, once the --screenshot is written");
  cli.add_option("--report", play.reportPath,
                 "append one JSON line per ended stage to F (- = stdout)");
  cli.add_option("--stats", opts.stats, "append one JSON line per second to F (- = stdout)");
  cli.add_flag("--dev-panel", run.devPanel, "show the developers' ad test panel");
  // Developer options, not listed by --help: start a named scene (showcase,
  // stress) and set the number of its balls.
  std::string startScene;
  cli.add_option("--scene", startScene, "start this scene instead of the boot scene")->group("");
  std::string show;
  cli.add_option("--show", show, "open this screen of the game for a screenshot")
      ->check(CLI::IsMember(md::ScreenShow::Names()))
      ->group("");
  int swarmBalls = 0;
  cli.add_option("--balls", ballsText, "the showcase and stress scenes' balls (measuring)")
      ->group("");
  cli.add_option("--log-level", logLevel, "trace, debug, info, warn, error")
      ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error"}));
  std::string recordPath, replayPath;
  cli.add_option("--record", recordPath, "write a replay of this run to F");
  cli.add_option("--replay", replayPath,
                 "play the replay F: its seed, saved state and input, in a scratch data directory "
                 "(the bot is off)");
  bool lockstepFlag = false;
  cli.add_flag("--lockstep", lockstepFlag,
               "in the window, advance the game by exactly one frame time a frame, as headless "
               "(--record and --replay always do)");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version exit 0 with their text; a bad flag exits 2, as
    // the checks below do.
    if (e.get_exit_code() == 0) return cli.exit(e);
    std::fprintf(stderr, "multidrop: %s\n(--help lists the flags)\n", e.what());
    return 2;
  }
  play.bot = botOption->count() > 0;
  if (play.bot && !botProfile.empty()) {
    if (botProfile != "human") {
      std::fprintf(stderr, "multidrop: --bot: '%s' is not a profile; give none or 'human'\n",
                   botProfile.c_str());
      return 2;
    }
    play.botHuman = true;
  }
  if (!frameTimeText.empty() && !opts.headless && !lockstepFlag && recordPath.empty()) {
    std::fprintf(stderr,
                 "multidrop: --frame-time sets the virtual clock of a headless or lock-step run; "
                 "it needs --headless, --lockstep or --record\n");
    return 2;
  }
  if (!frameTimeText.empty() && !ParseFrameTime(frameTimeText, opts.frameTime)) {
    std::fprintf(stderr,
                 "multidrop: --frame-time: '%s' is not a frame length from 1/240 to 1/5 of a "
                 "second (a number such as 0.025 or a fraction such as 1/40)\n",
                 frameTimeText.c_str());
    return 2;
  }
  if (cli.count("--stages") &&
      !ParseWholeNumber("--stages", stagesText, 0, std::numeric_limits<int>::max(), play.stages))
    return 2;
  if (cli.count("--level") &&
      !ParseWholeNumber("--level", levelText, 0, md::StageManager::kMaxStageLevel, level))
    return 2;
  if (cli.count("--balls") && !ParseWholeNumber("--balls", ballsText, 1, 20000, swarmBalls))
    return 2;
  if (cli.count("--data-dir") && dataDir.empty()) {
    std::fprintf(stderr,
                 "multidrop: --data-dir: an empty name is no folder; give a folder, or leave the "
                 "flag out for the default one\n");
    return 2;
  }
  if (!CheckFlags(opts, play)) return 2;
  if (!windowText.empty()) {
    std::string why;
    if (!md::ParseWindowSize(windowText, opts.windowWidth, opts.windowHeight, &why)) {
      std::fprintf(stderr, "multidrop: --window: %s\n", why.c_str());
      return 2;
    }
  }
  if (!replayPath.empty()) {
    // The replay decides these; two sources for one value would be a guess.
    for (const char* flag :
         {"--seed", "--bot", "--stages", "--level", "--record", "--dev-panel", "--frame-time"}) {
      if (cli.count(flag)) {
        std::fprintf(stderr,
                     "multidrop: --replay plays the run its file holds; %s cannot be given with "
                     "it\n",
                     flag);
        return 2;
      }
    }
  }

  md::SetSwarmBallTotal(swarmBalls);
  run.headless = opts.headless;
  // Headless runs lay out and press on a screen of the window's size.
  if (opts.headless) md::Screen::SetSize(opts.windowWidth, opts.windowHeight);
  play.level = level;
  run.assetRoot = FindAssetRoot();
  md::Replay replay;
  bool scratchDataDir = false;
  if (!replayPath.empty()) {
    std::string error;
    if (!md::ReadReplay(replayPath, md::ContentHash(run.assetRoot), replay, error) ||
        !md::PrepareReplayDataDir(replay, dataDir, run.dataDir, scratchDataDir, error)) {
      std::fprintf(stderr, "multidrop: --replay %s\n", error.c_str());
      return 2;
    }
    const md::ReplayHeader& h = replay.header;
    run.replaying = true;
    run.seed = h.seed;
    run.headless = h.headless;  // the cards behave as they did, however it plays now
    run.devPanel = h.devPanel;
    play.bot = false;
    play.stages = h.stages;
    play.level = h.level;
    opts.frameTime = h.frameTime;
    for (const md::ReplayEvent& e : replay.events) {
      if (e.kind != md::ReplayEvent::kSize || !windowText.empty()) continue;
      opts.windowWidth = int(e.x);
      opts.windowHeight = int(e.y);
      break;
    }
  } else {
    run.dataDir = dataDir.empty() ? DefaultDataDir() : std::filesystem::path(dataDir);
  }
  std::error_code ec;
  std::filesystem::create_directories(run.dataDir, ec);
  if (ec) {
    std::fprintf(stderr, "multidrop: cannot create the data directory %s: %s\n",
                 run.dataDir.c_str(), ec.message().c_str());
    return 2;
  }
  md::InitLogging(run.dataDir / (std::string(kAppName) + ".log"), logLevel);

  if (run.replaying) {
    spdlog::info("replay {}: {} events over {} frames, seed {}, data in {}", replayPath,
                 replay.events.size(), replay.endFrame, replay.header.seed, run.dataDir.string());
    if (replay.header.build != md::BuildVersion())
      spdlog::warn("replay {}: recorded by build {}, this is {}; it may play differently",
                   replayPath, replay.header.build, md::BuildVersion());
  } else if (!seedText.empty()) {
    if (!ParseSeed(seedText, run.seed)) {
      spdlog::error("--seed: '{}' is not an integer from 0 to 18446744073709551615", seedText);
      return 2;
    }
  } else {
    run.seed = (uint64_t(std::random_device{}()) << 32) ^ std::random_device{}();
  }
  md::Random::Seed(run.seed);
  // Lock-step: every frame is one frame time of game time, whatever the machine.
  // The frame length as the engine keeps it (a float), in the window too.
  const bool lockstep = opts.headless || lockstepFlag || !recordPath.empty() || !replayPath.empty();
  opts.frameTime = double(float(opts.frameTime));
  spdlog::info("multidrop starting: seed {}, data {}", run.seed, run.dataDir.string());

  InstallStopSignals();
  md::PreferenceStore prefs;
  prefs.Open(run.dataDir, md::keys::kStoredKeys);
  md::PreferenceStore::SetCurrent(&prefs);

  md::ReplayRecorder recorder;
  if (!recordPath.empty()) {
    md::ReplayHeader h;
    h.build = md::BuildVersion();
    h.seed = run.seed;
    h.frameTime = opts.frameTime;
    h.contentHash = md::ContentHash(run.assetRoot);
    h.headless = run.headless;
    h.devPanel = run.devPanel;
    h.stages = play.stages;
    h.level = play.level;
    h.prefs = prefs.Contents();
    std::string error;
    if (!ReadDataFiles(run.dataDir, h.dataFiles, error) || !recorder.Open(recordPath, h, error)) {
      spdlog::error("{}", error);
      return 2;
    }
  }

  md::VirtualClock virtualClock;
  md::MonotonicClock monotonicClock;
  md::Clock& clock = lockstep ? static_cast<md::Clock&>(virtualClock) : monotonicClock;
  if (lockstep && !opts.headless) opts.lockstep = &virtualClock;
  int code = 0;
  {
    md::Engine engine(clock);
    engine.SetScenesDir(run.assetRoot / "scenes");
    md::RunStartupHooks();
    md::Bot bot(play.botHuman ? md::Bot::Profile::kHuman : md::Bot::Profile::kSteady);
    if (play.bot) engine.AddModule(&bot);
    md::ScreenShow shower(show);
    if (!show.empty()) engine.AddModule(&shower);
    md::ReplayPlayer player(replay);
    if (run.replaying) player.Attach(engine);
    if (recorder.open()) recorder.Attach();
    // The end of the loop: the recording is finished and the replay checked.
    opts.runEnded = [&] {
      if (recorder.open()) {
        std::string error;
        if (recorder.Finish(engine.frameCount(), error)) {
          spdlog::info("replay written to {} ({} frames)", recorder.file().string(),
                       engine.frameCount());
#if defined(__EMSCRIPTEN__)
          md::BrowserReplayWritten(recorder.file().string());
#endif
        } else {
          spdlog::error("{}", error);
          if (code == 0) code = 2;
        }
      }
      if (run.replaying) {
        if (player.framesPlayed() < replay.endFrame)
          spdlog::warn("replay {}: the run ended at frame {}, the recording at {}", replayPath,
                       player.framesPlayed(), replay.endFrame);
        else
          spdlog::info("replay {}: played to its end, frame {}", replayPath, replay.endFrame);
      }
    };
    std::string error;
    if (startScene.empty()) startScene = md::kBootScene;
    if (!engine.LoadSceneNow(startScene, &error)) {
      spdlog::error("cannot start: {}", error);
      code = 3;
    } else {
      code =
          opts.headless ? RunHeadless(engine, virtualClock, opts) : md::RunWindowed(engine, opts);
      if (code == 0) code = engine.exitCode();
      // A stage that ended during its end screens still gets its line.
      md::StageReport::Get().Flush();
      opts.runEnded();
    }
  }
  if (g_stopSignal)
    spdlog::info("stopped by {}; saving as on a normal exit",
                 g_stopSignal == SIGINT ? "SIGINT" : "SIGTERM");
  // A normal exit saves the preferences.
  if (!prefs.Save()) code = code ? code : 4;
  spdlog::info("multidrop stopped");
  if (scratchDataDir) {
    spdlog::shutdown();  // the log lives there too
    std::filesystem::remove_all(run.dataDir, ec);
  }
  return code;
}
