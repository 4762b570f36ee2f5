// One seed, one game: the real program, headless, played by the bot. What
// the ads do (no SDK key at all, other fills and lengths), the sound switch
// and the particles change nothing of the play: the report lines are the
// same apart from wall_ms and the sounds heard (with the sound off none is,
// and a sound at a stage's edge may fall in either stage's count). The bot waits for a rewarded
// video to end, so its reward is paid. And the bot plays at other frame rates too: stage 1 clears
// at 30, 40 and 120 frames a second for seeds 1 to 20.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class OneGameTest : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() /
                 ("md-onegame-" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                  "-" + std::to_string(::getpid()));
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  struct Run {
    int code = -1;
    std::vector<json> lines;  // the report lines without wall_ms and sounds
    json prefs;               // the saved state at the end
    std::string output;
    int coins() const {
      int n = 0;
      for (const json& l : lines) n += l["coins"].get<int>();
      return n;
    }
  };

  // One headless run with the bot in a fresh data folder `name`; `env` goes
  // before the command, `prefs` (JSON) is the saved state it starts from.
  Run Play(const std::string& name, const std::string& args, const std::string& env = "",
           const std::string& prefs = "") {
    const fs::path data = dir / name;
    fs::create_directories(data);
    if (!prefs.empty()) std::ofstream(data / "prefs.json") << prefs;
    const fs::path report = data / "report.jsonl", out = data / "out.txt";
    const std::string cmd = env + " '" MD_MULTIDROP "' --headless --bot --data-dir '" +
                            data.string() + "' --report '" + report.string() + "' " + args +
                            " --log-level warn > '" + out.string() + "' 2>&1 < /dev/null";
    Run r;
    const int rc = std::system(cmd.c_str());
    r.code = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    std::ifstream in(report);
    for (std::string l; std::getline(in, l);) {
      json j = json::parse(l);
      j.erase("wall_ms");
      j.erase("sounds");
      r.lines.push_back(j);
    }
    std::ifstream p(data / "prefs.json");
    if (p) r.prefs = json::parse(p, nullptr, false);
    std::stringstream ss;
    ss << std::ifstream(out).rdbuf();
    r.output = ss.str();
    return r;
  }

  // A folder of the game's files for MULTIDROP_ROOT: the assets as they
  // are, config/ and scenes/ copied, each JSON file changed by `edit` (which
  // returns whether it changed it).
  fs::path Root(const std::string& name, const std::function<bool(const fs::path&, json&)>& edit,
                int* changed) {
    const fs::path root = dir / name, src = MD_SOURCE_DIR;
    fs::create_directories(root);
    fs::create_directory_symlink(src / "assets", root / "assets");
    *changed = 0;
    for (const char* sub : {"config", "scenes"}) {
      fs::copy(src / sub, root / sub, fs::copy_options::recursive);
      for (const auto& e : fs::recursive_directory_iterator(root / sub)) {
        if (!e.is_regular_file() || e.path().extension() != ".json") continue;
        std::ifstream in(e.path());
        json doc = json::parse(in, nullptr, false);
        in.close();
        if (doc.is_discarded() || !edit(fs::relative(e.path(), root), doc)) continue;
        std::ofstream(e.path()) << doc.dump(1);
        ++*changed;
      }
    }
    return root;
  }

  static std::string Lines(const Run& r) {
    std::string s;
    for (const json& l : r.lines) s += l.dump() + "\n";
    return s + r.output;
  }
};

// Every ParticleBurst component in a document, switched off.
int SwitchOffParticles(json& j) {
  int n = 0;
  if (j.is_object()) {
    if (j.value("type", "") == "ParticleBurst") {
      j["enabled"] = false;
      ++n;
    }
    for (auto& [k, v] : j.items()) n += SwitchOffParticles(v);
  } else if (j.is_array()) {
    for (auto& v : j) n += SwitchOffParticles(v);
  }
  return n;
}

// Seed 7 over five stages: clears with the rewarded bonus taken, a failure,
// its retry, and interstitials at the next and retry buttons.
constexpr const char* kGame = "--seed 7 --stages 5";

TEST_F(OneGameTest, TheBotWaitsForTheRewardedVideoAndIsPaidAndNoAdsPlayTheSameGame) {
  const Run base = Play("base", kGame);
  ASSERT_EQ(base.code, 0) << base.output;
  ASSERT_EQ(base.lines.size(), 5u) << Lines(base);
  ASSERT_TRUE(base.prefs.is_object()) << base.output;
  // The bonus multiplies a stage's coins by 2, 3 or 5: the balance is more
  // than the stages' own coins only when a video played to its end.
  EXPECT_GT(base.prefs.value("CoinCount", 0), base.coins())
      << "no rewarded bonus was paid in the bot's run\n"
      << Lines(base);

  // An SDK key that is no key: no ad loads, none shows, nothing pays.
  const Run noAds = Play("no-ads", kGame, "MULTIDROP_ADS_SDK_KEY=not-a-key");
  ASSERT_EQ(noAds.code, 0) << noAds.output;
  EXPECT_NE(noAds.output.find("the SDK stays uninitialised"), std::string::npos) << noAds.output;
  EXPECT_EQ(noAds.lines, base.lines) << Lines(noAds) << "\n" << Lines(base);
  EXPECT_EQ(noAds.prefs.value("CoinCount", -1), noAds.coins()) << "no ad, no bonus";
}

TEST_F(OneGameTest, OtherAdFillsTheSoundSwitchAndParticlesPlayTheSameGame) {
  const Run base = Play("base", kGame);
  ASSERT_EQ(base.code, 0) << base.output;
  ASSERT_EQ(base.lines.size(), 5u) << Lines(base);

  int changed = 0;
  const fs::path ads = Root(
      "ads",
      [](const fs::path& file, json& doc) {
        if (file != fs::path("config/ads.json")) return false;
        doc["interstitial_interval_seconds"] = 0;
        doc["interstitial"]["fill_rate"] = 0.5;
        doc["interstitial"]["ad_seconds"] = 2;
        doc["rewarded"]["fill_rate"] = 0.4;
        doc["rewarded"]["ad_seconds"] = 7;
        doc["rewarded"]["failure_rate"] = 0.3;
        return true;
      },
      &changed);
  ASSERT_EQ(changed, 1);
  int bursts = 0;
  const fs::path still = Root(
      "still",
      [&](const fs::path&, json& doc) {
        const int n = SwitchOffParticles(doc);
        bursts += n;
        return n > 0;
      },
      &changed);
  ASSERT_GT(bursts, 3) << "the scenes' particle effects were switched off";

  const struct {
    const char* name;
    std::string env, prefs;
  } cases[] = {
      {"other ad fills and lengths", "MULTIDROP_ROOT='" + ads.string() + "'", ""},
      {"sound off", "", R"({"IsOnAudio": 1})"},
      {"particles off", "MULTIDROP_ROOT='" + still.string() + "'", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Run r = Play(c.name, kGame, c.env, c.prefs);
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(r.lines, base.lines) << Lines(r) << "\n" << Lines(base);
  }
}

TEST_F(OneGameTest, TheBotClearsStageOneAtThirtyFortyAndAHundredAndTwentyFramesASecond) {
  struct Job {
    std::string frameTime;
    int seed;
    Run run;
  };
  std::vector<Job> jobs;
  for (const char* ft : {"1/30", "1/40", "1/120"})
    for (int seed = 1; seed <= 20; ++seed) jobs.push_back({ft, seed, {}});
  // Runs of their own processes, a few at a time.
  std::mutex m;
  size_t next = 0;
  auto worker = [&] {
    for (;;) {
      size_t i;
      {
        std::lock_guard<std::mutex> lock(m);
        if (next >= jobs.size()) return;
        i = next++;
      }
      Job& j = jobs[i];
      j.run = Play("ft" + std::to_string(i),
                   "--seed " + std::to_string(j.seed) + " --stages 1 --frame-time " + j.frameTime);
    }
  };
  std::vector<std::thread> team;
  for (int k = 0; k < 4; ++k) team.emplace_back(worker);
  for (auto& t : team) t.join();
  for (const Job& j : jobs) {
    SCOPED_TRACE("--frame-time " + j.frameTime + " --seed " + std::to_string(j.seed));
    ASSERT_EQ(j.run.code, 0) << j.run.output;
    ASSERT_EQ(j.run.lines.size(), 1u) << Lines(j.run);
    EXPECT_EQ(j.run.lines[0]["result"], "clear") << Lines(j.run);
  }
}

}  // namespace
