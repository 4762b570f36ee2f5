// Replays through the real program: a bot run recorded with --record plays
// again with --replay to the same report lines (wall_ms apart), from the
// saved state it started with, without touching any save it did not make;
// a file that is tampered with or broken is refused with exit code 2 and a
// message naming the file and what does not match.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void Write(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) out.push_back(l);
  return out;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// The report lines without their wall-clock figure.
std::string WithoutWallMs(const std::string& report) {
  return std::regex_replace(report, std::regex(",\"wall_ms\":[0-9]+"), "");
}

class ReplayTest : public ::testing::Test {
 protected:
  static fs::path Dir() {
    static const fs::path d =
        fs::temp_directory_path() / ("md-replay-test-" + std::to_string(::getpid()));
    return d;
  }
  static void SetUpTestSuite() {
    fs::remove_all(Dir());
    fs::create_directories(Dir());
  }
  static void TearDownTestSuite() { fs::remove_all(Dir()); }

  // Runs the program with `args` (and `env` before it); its exit status and output.
  static int Run(const std::string& args, std::string& out, const std::string& env = "") {
    const fs::path log = Dir() / "out.txt";
    const std::string cmd =
        env + " '" MD_MULTIDROP "' " + args + " > '" + log.string() + "' 2>&1 < /dev/null";
    const int rc = std::system(cmd.c_str());
    out = Read(log);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  static std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

  // A short bot run recorded once for the tests that tamper with it: the
  // box is pressed and dragged about 3.6 s in.
  static const fs::path& ShortRecording() {
    static const fs::path file = [] {
      const fs::path f = Dir() / "short.jsonl";
      std::string out;
      const int rc = Run("--headless --bot --seed 2 --quit-after 5 --data-dir " +
                             Q(Dir() / "short-data") + " --record " + Q(f),
                         out);
      EXPECT_EQ(rc, 0) << out;
      return f;
    }();
    return file;
  }
};

TEST_F(ReplayTest, ARecordedRunPlaysAgainToTheSameReportLinesFromItsSavedState) {
  const fs::path data = Dir() / "player", rec = Dir() / "two-stages.jsonl";
  std::string out;
  // A save to start from: one stage played, so the next run starts at level 1
  // with coins.
  ASSERT_EQ(Run("--headless --bot --seed 4 --stages 1 --data-dir " + Q(data), out), 0) << out;
  ASSERT_EQ(Run("--headless --bot --seed 9 --stages 2 --data-dir " + Q(data) + " --record " +
                    Q(rec) + " --report " + Q(Dir() / "recorded.jsonl"),
                out),
            0)
      << out;
  const std::string saved = Read(data / "prefs.json");
  const std::string header = Lines(Read(rec)).at(0);
  EXPECT_NE(header.find("\"BallStageLevel\":1"), std::string::npos) << header;
  EXPECT_FALSE(fs::exists(rec.string() + ".part"));

  // Played in a new folder given as the data directory: it ends with the
  // recorded run's saved stage level, and the player's save is as it was.
  const fs::path replayData = Dir() / "replay-data";
  ASSERT_EQ(Run("--headless --replay " + Q(rec) + " --data-dir " + Q(replayData) + " --report " +
                    Q(Dir() / "replayed.jsonl"),
                out),
            0)
      << out;
  const std::string recorded = Read(Dir() / "recorded.jsonl");
  const std::string replayed = Read(Dir() / "replayed.jsonl");
  ASSERT_EQ(Lines(recorded).size(), 2u) << recorded;
  EXPECT_NE(recorded.find("\"hash\":\""), std::string::npos) << recorded;
  EXPECT_EQ(WithoutWallMs(replayed), WithoutWallMs(recorded));
  EXPECT_EQ(Read(data / "prefs.json"), saved);
  auto level = [](const std::string& prefs) {
    std::smatch m;
    return std::regex_search(prefs, m, std::regex("\"BallStageLevel\": *([0-9]+)")) ? m[1].str()
                                                                                    : "none";
  };
  EXPECT_EQ(level(Read(replayData / "prefs.json")), level(saved));
}

TEST_F(ReplayTest, AReplayNeverTouchesASaveItDidNotMake) {
  const fs::path& rec = ShortRecording();
  // The default data directory holds a player's save: a replay without
  // --data-dir plays in a temporary folder, removes it, and leaves the save be.
  const fs::path home = Dir() / "xdg", tmp = Dir() / "tmp";
  fs::create_directories(home / "multidrop");
  fs::create_directories(tmp);
  const std::string save = "{\n  \"BallStageLevel\": 7,\n  \"coins\": 1234\n}\n";
  Write(home / "multidrop" / "prefs.json", save);
  std::string out;
  const std::string env = "XDG_DATA_HOME=" + Q(home) + " TMPDIR=" + Q(tmp);
  ASSERT_EQ(Run("--headless --replay " + Q(rec), out, env), 0) << out;
  EXPECT_EQ(Read(home / "multidrop" / "prefs.json"), save);
  EXPECT_EQ(std::distance(fs::directory_iterator(home / "multidrop"), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::is_empty(tmp)) << "the temporary data directory was left behind";

  // A data directory that holds something is refused, and left as it was.
  EXPECT_EQ(Run("--headless --replay " + Q(rec) + " --data-dir " + Q(home / "multidrop"), out), 2);
  EXPECT_NE(out.find("holds files"), std::string::npos) << out;
  EXPECT_EQ(Read(home / "multidrop" / "prefs.json"), save);

  // What the file decides cannot also come from the command line.
  for (const char* flag : {"--seed 3", "--bot", "--level 2", "--stages 1"}) {
    EXPECT_EQ(Run("--headless --replay " + Q(rec) + " " + flag, out), 2) << flag;
    EXPECT_NE(out.find("cannot be given with it"), std::string::npos) << flag << "\n" << out;
  }
}

TEST_F(ReplayTest, ATamperedOrBrokenFileIsRefusedWithExitCode2) {
  const std::vector<std::string> good = Lines(Read(ShortRecording()));
  ASSERT_GE(good.size(), 5u);
  // The first pointer event and the line it is on.
  size_t press = 0;
  for (size_t i = 1; i < good.size() && !press; ++i)
    if (good[i].find("\"e\":\"down\"") != std::string::npos) press = i;
  ASSERT_GT(press, 0u);
  auto replace = [](std::string s, const std::string& from, const std::string& to) {
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from << " in " << s;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
  };
  using Edit = std::function<void(std::vector<std::string>&)>;
  struct Case {
    const char* what;
    Edit edit;
    std::string expect;
  } cases[] = {
      {"another format",
       [&](auto& l) { l[0] = replace(l[0], "\"multidrop_replay\":1", "\"multidrop_replay\":2"); },
       "replay format 2; this build plays format 1"},
      {"other settings or scenes",
       [&](auto& l) {
         l[0] = std::regex_replace(l[0], std::regex("\"content_hash\":\"[0-9a-f]+\""),
                                   "\"content_hash\":\"0123456789abcdef\"");
       },
       "recorded with other settings or scenes (content hash 0123456789abcdef"},
      {"cut short", [](auto& l) { l.pop_back(); }, "has no end line: the recording was cut short"},
      {"a line that is not JSON", [&](auto& l) { l[press] = l[press].substr(0, 12); },
       "line " + std::to_string(press + 1) + ": not valid JSON"},
      {"events out of order", [&](auto& l) { std::swap(l[press], l[l.size() - 2]); },
       "before the event above it"},
      {"an unknown event", [&](auto& l) { l[press] = replace(l[press], "\"down\"", "\"tap\""); },
       "a \"tap\" event; a replay has down, move, up and size"},
      {"a position that is not a number",
       [&](auto& l) {
         l[press] = std::regex_replace(l[press], std::regex("\"x\":[-0-9.e]+"), "\"x\":\"270\"");
       },
       "\"x\" is not a number"},
      {"an unknown field", [&](auto& l) { l[press] = replace(l[press], "}", ",\"z\":1}"); },
       "has a field \"z\" that a replay does not have"},
      {"an event after the end", [&](auto& l) { l.push_back(l[press]); },
       "comes after the end line"},
      {"an end before the last event", [&](auto& l) { l.back() = "{\"end\":1}"; },
       "before the last event's"},
      {"not a replay", [](auto& l) { l[0] = "{\"stage\":1}"; }, "not a multidrop replay"},
      {"empty", [](auto& l) { l.clear(); }, "empty, not a multidrop replay"},
      {"a frame time out of range",
       [&](auto& l) {
         l[0] =
             std::regex_replace(l[0], std::regex("\"frame_time\":[0-9.e-]+"), "\"frame_time\":0.5");
       },
       "\"frame_time\" is 0.5"},
      {"a seed that is not one",
       [&](auto& l) { l[0] = replace(l[0], "\"seed\":\"2\"", "\"seed\":\"-2\""); },
       "\"seed\" is \"-2\""},
      {"a saved value of another kind",
       [&](auto& l) {
         l[0] = std::regex_replace(l[0], std::regex("\"prefs\":\\{[^}]*\\}"),
                                   "\"prefs\":{\"coins\":1.5}");
       },
       "\"coins\" is neither a 32-bit integer nor a text"},
      {"a data file it does not carry",
       [&](auto& l) {
         l[0] = replace(l[0], "\"data_files\":{}", "\"data_files\":{\"../prefs.json\":\"{}\"}");
       },
       "holds \"../prefs.json\", which is not a file a replay carries"},
      {"an overlong event line",
       [&](auto& l) { l[press] = replace(l[press], "}", std::string(300, ' ') + "}"); },
       "bytes long, more than a replay's 256 for an event"},
  };
  std::string out;
  for (const Case& c : cases) {
    std::vector<std::string> lines = good;
    c.edit(lines);
    const fs::path f = Dir() / "tampered.jsonl";
    Write(f, Join(lines));
    EXPECT_EQ(Run("--headless --replay " + Q(f), out), 2) << c.what << "\n" << out;
    EXPECT_NE(out.find("--replay " + f.string() + ": "), std::string::npos) << c.what << "\n"
                                                                            << out;
    EXPECT_NE(out.find(c.expect), std::string::npos) << c.what << "\n" << out;
  }
  // Too large to read, and missing.
  const fs::path big = Dir() / "big.jsonl";
  Write(big, Join(good));
  fs::resize_file(big, (64u << 20) + 1);
  EXPECT_EQ(Run("--headless --replay " + Q(big), out), 2);
  EXPECT_NE(out.find("more than the 64 MiB a replay may have"), std::string::npos) << out;
  EXPECT_EQ(Run("--headless --replay " + Q(Dir() / "missing.jsonl"), out), 2);
  EXPECT_NE(out.find("missing.jsonl: cannot be read"), std::string::npos) << out;
  // The untouched file still plays.
  Write(Dir() / "good.jsonl", Join(good));
  EXPECT_EQ(Run("--headless --replay " + Q(Dir() / "good.jsonl"), out), 0) << out;
}

}  // namespace
