#pragma once
// What the running program was started with, and the small registries that
// let the layers above reach the program's start-up and its figures without
// the engine knowing them.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace md {

struct RunSettings {
  // The game runs as headless: the ad and review cards close by themselves
  // and nothing opens outside the program. A replay takes the recorded run's
  // value, whether it plays in a window or not, so it plays the same game.
  bool headless = false;
  // A replay is playing (--replay): nothing opens outside the program.
  bool replaying = false;
  uint64_t seed = 0;
  std::filesystem::path dataDir;    // preference store, logs, local files
  std::filesystem::path assetRoot;  // the folder holding scenes/, assets/, config/
  // The program's name, as it introduces itself (the HTTP user agent).
  std::string appName;
  // Environment variables that override the engine's settings are named
  // <envPrefix><NAME>; with no prefix none are read.
  std::string envPrefix;
  bool devPanel = false;  // developer panels are shown (--dev-panel)
};
RunSettings& Settings();

// The environment variable for an engine setting ("FONT" -> "<prefix>FONT"),
// or "" when the program has no prefix.
std::string EnvName(const std::string& name);

// Start-up hooks run once after the engine exists and before the first scene
// loads, in registration order (static registration next to their code).
void RegisterStartupHook(const std::string& name, std::function<void()> fn);
void RunStartupHooks();

// Figures for --stats and the on-screen overlay, published by whoever owns
// them ("physics_ms", "draw_calls", "active_balls", "count", "fill", "level").
// A gauge that reads an object names it as its owner, and the object drops its
// gauges when it goes (DropGauges in its OnDestroy): a scene unloaded under a
// running overlay or --stats must not leave a gauge reading freed memory. A
// name set again belongs to its new owner; the old owner's drop leaves it be.
void SetGauge(const std::string& name, std::function<double()> fn, const void* owner = nullptr);
void DropGauges(const void* owner);
double ReadGauge(const std::string& name, double fallback = 0);

}  // namespace md
