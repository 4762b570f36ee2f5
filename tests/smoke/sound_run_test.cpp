// The real program played by its bot for five stages from a new player's
// start (with a few coins to spend): every report line carries the stage's
// sounds by name, and together they hold every sound of the game.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "game/hud/sound_clips.h"

namespace {

namespace fs = std::filesystem;

TEST(SoundRun, AFiveStageBotRunSoundsEverySound) {
  const fs::path dir = fs::temp_directory_path() / ("md-sound-run-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "data");
  // 150 coins: the bot buys the 100-coin skin and is refused the 200-coin one.
  std::ofstream(dir / "data" / "prefs.json") << "{\"CoinCount\": 150}\n";
  const fs::path report = dir / "report.jsonl";
  const std::string cmd = "'" MD_MULTIDROP "' --headless --bot --seed 4 --stages 5 --data-dir '" +
                          (dir / "data").string() + "' --report '" + report.string() +
                          "' --log-level error > '" + (dir / "out.txt").string() + "' 2>&1";
  const int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << "see " << (dir / "out.txt");
  std::ifstream in(report);
  std::map<std::string, int> sum;
  int lines = 0;
  for (std::string l; std::getline(in, l);) {
    const nlohmann::json j = nlohmann::json::parse(l);
    ++lines;
    ASSERT_TRUE(j.contains("sounds") && j["sounds"].is_object()) << l;
    // The sounds stand before the wall time, the last key.
    EXPECT_LT(l.find("\"sounds\""), l.find("\"wall_ms\"")) << l;
    for (auto& [name, n] : j["sounds"].items()) {
      EXPECT_GE(n.get<int>(), 0) << name;
      sum[name] += n.get<int>();
    }
  }
  EXPECT_EQ(lines, 5);
  std::string all;
  for (auto& [name, n] : sum) all += " " + name + ":" + std::to_string(n);
  for (int k = 0; k < md::SoundClips::kCount; ++k) {
    const char* name = md::SoundClips::Name(md::SoundClips::kAll[k]);
    EXPECT_GT(sum[name], 0) << name << " never sounded;" << all;
  }
  EXPECT_EQ(sum["Music"], 1) << "the music starts once and loops";
  fs::remove_all(dir);
}

}  // namespace
