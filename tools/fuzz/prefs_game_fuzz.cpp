// libFuzzer entry for the preference store as the game reads it: the input
// is the text of prefs.json in a fresh data folder, and the game starts on it
// headless from the boot scene, as a player's launch does. Once the stage is
// up it clears (the goal filled), pays out, starts the next stage, opens the
// skin store, tries a purchase and wears every skin, then quits and saves.
// Whatever the file holds (a huge balance, a negative level, a rank at the
// end of the range, a skin that does not exist, a stamp that is no date),
// the game must play through; a store that opened must save, and the save
// must open again to the same values (anything else is reported by abort()).
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/register_types.h"
#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/platform/device.h"
#include "engine/prefs/prefs.h"
#include "game/hud/store_manager.h"
#include "game/hud/ui_manager.h"
#include "game/stage/game_event_manager.h"
#include "game/stage/play_options.h"
#include "game/stage/pref_keys.h"
#include "game/stage/stage_manager.h"
#include "scratch_dir.h"
#include "services/access/sunlog.h"
#include "services/sdk/ads.h"
#include "services/sdk/analytics.h"
#include "services/sdk/audio_ads.h"
#include "services/sdk/remote_settings.h"

namespace fs = std::filesystem;

namespace {

fs::path g_dir;

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "prefs_game_fuzz: %s\n", what);
  std::abort();
}

std::string FileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Frames of 1/60 s until `done` holds, at most `maxFrames`.
template <class Pred>
bool FramesUntil(md::VirtualClock& clock, md::Engine& engine, Pred done, int maxFrames) {
  for (int i = 0; i < maxFrames; ++i) {
    if (done()) return true;
    clock.Advance(1.0 / 60.0);
    engine.Frame();
  }
  return done();
}

void Frames(md::VirtualClock& clock, md::Engine& engine, int n) {
  FramesUntil(
      clock, engine, [] { return false; }, n);
}

bool Shown(md::Object* o) {
  return o && o->activeInHierarchy();
}

void Play(md::VirtualClock& clock, md::Engine& engine) {
  using md::StageManager;
  using md::UIManager;
  std::string error;
  if (!engine.LoadSceneNow("boot", &error))
    Finding(("the boot scene does not load: " + error).c_str());
  // The splash hands over to the game scene.
  if (!FramesUntil(
          clock, engine, [] { return StageManager::instance && UIManager::instance; }, 60 * 20))
    Finding("the game scene never came up");
  Frames(clock, engine, 2);
  UIManager& hud = *UIManager::instance;
  hud.GoalUIOn();
  for (int i = 0; i < 160; ++i) hud.AddFillCount();  // past the coin marks at 50 and 150
  md::GameEventManager::instance->OnClearStage();
  if (!FramesUntil(
          clock, engine, [&] { return Shown(hud.nextBtn); }, 60 * 8))
    Finding("the next button never showed after a clear");
  hud.OnNextBtn();
  Frames(clock, engine, 60 * 3);
  if (!UIManager::instance || !md::StoreManager::instance) return;
  UIManager::instance->OnStoreBtn();
  Frames(clock, engine, 10);
  if (md::StoreManager::instance) md::StoreManager::instance->PurchaseSkin();
  Frames(clock, engine, 10);
  for (int skin = -1; skin <= md::StoreManager::kSkinCount && md::StoreManager::instance; ++skin)
    md::StoreManager::instance->ChangeSkin(skin);
  if (UIManager::instance) UIManager::instance->OffStoreBtn();
  Frames(clock, engine, 10);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  md::RegisterAllTypes();
  spdlog::set_level(spdlog::level::off);
  g_dir = md::fuzz::ProcessScratch("prefs_game_fuzz");
  md::Settings().dataDir = g_dir;
  md::Settings().assetRoot = MD_SOURCE_DIR;
  md::Settings().headless = true;
  md::Settings().envPrefix = "MULTIDROP_";
  // No access report leaves the machine: no endpoint that opens.
  ::setenv("MULTIDROP_ACCESS_URL", "off", 1);
  md::platform::ReloadPlatform();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  md::fuzz::FreshFolderWithInput(g_dir, "prefs.json", data, size);
  md::Random::Seed(7);
  md::PlayOptions::Current() = md::PlayOptions{};
  md::Input::Reset();
  md::PreferenceStore prefs;
  prefs.Open(g_dir, md::keys::kStoredKeys);
  md::PreferenceStore::SetCurrent(&prefs);
  {
    md::VirtualClock clock;
    md::Engine engine(clock);
    engine.SetScenesDir(fs::path(MD_SOURCE_DIR) / "scenes");
    md::RunStartupHooks();
    Play(clock, engine);
  }
  // The services outlive an engine in the game; each input starts afresh.
  md::sdk::SetAds(nullptr);
  md::sdk::SetAudioAds(nullptr);
  md::sdk::SetAnalytics(nullptr);
  md::sdk::SetRemoteSettings(nullptr);
  Vastel::Sunlog::Shutdown();
  md::PreferenceStore::SetCurrent(nullptr);

  if (prefs.unreadable()) return 0;
  if (!prefs.Save()) Finding("the store the game played on could not save");
  const std::string saved = FileText(prefs.file());
  md::PreferenceStore again;
  if (!again.Open(g_dir, md::keys::kStoredKeys) || again.size() != prefs.size())
    Finding("the game's own save does not open again whole");
  again.SetInt("fuzz_marker", 1);  // a change, so the save writes
  again.DeleteKey("fuzz_marker");
  if (!again.Save() || FileText(again.file()) != saved)
    Finding("saving what the game saved changed the store");
  return 0;
}
