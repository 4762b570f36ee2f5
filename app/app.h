#pragma once
// The program's options and the two ways of running a frame loop.
#include <functional>
#include <string>

#include "engine/core/clock.h"
#include "engine/core/engine.h"

namespace md {

struct AppOptions {
  bool headless = false;
  double quitAfter = 0;              // seconds of real (virtual when headless) time; 0 = never
  std::string screenshot;            // PNG path
  double screenshotAt = 0;           // seconds of game time
  bool quitAfterScreenshot = false;  // quit once the screenshot is written (or has failed)
  std::string stats;                 // JSON lines per second of real time ("-" = stdout)
  // The virtual frame length in seconds (headless, and the window in lock-step).
  double frameTime = 1.0 / 60.0;
  // Lock-step in the window: each frame advances this clock by frameTime, as
  // headless runs do, however long the frame took (--lockstep, --record,
  // --replay). nullptr: the window follows the real clock.
  VirtualClock* lockstep = nullptr;
  // Called once when the frame loop has ended, before the exit save (the
  // browser's loop never returns to main).
  std::function<void()> runEnded;
  // The window's size in points (--window WxH; a replay: its recorded
  // screen's); headless: the screen's size in pixels.
  int windowWidth = 540;
  int windowHeight = 960;
};

// "WxH" (e.g. 390x844), each side from kMinWindowSide to kMaxWindowSide; false with
// the reason in `why`.
constexpr int kMinWindowSide = 100;
constexpr int kMaxWindowSide = 8192;
bool ParseWindowSize(const std::string& text, int& width, int& height, std::string* why);

// Appends a stats line when a second of real time has passed; owned by the loops.
class StatsWriter {
 public:
  bool Open(const std::string& path);
  // Called once per frame with the frame's cost.
  void Frame(Engine& e, double frameMs);

 private:
  FILE* out_ = nullptr;
  bool ownsFile_ = false;
  double nextAt_ = 1.0;
  int frames_ = 0;
  double msSum_ = 0;
};

// The showcase and stress scenes' component types (app/showcase.cpp).
void RegisterShowcaseTypes();

// --balls N: the showcase and stress scenes' swarms make N balls together.
void SetSwarmBallTotal(int n);

// True once SIGINT or SIGTERM has arrived: the frame loops stop as on a
// normal quit, so the exit save runs. A second signal ends the program at
// once.
bool StopSignalled();

// The window loop of presentation mode; returns the exit code.
int RunWindowed(Engine& engine, const AppOptions& opts);

}  // namespace md
