// Presentation smoke test: the real program under Xvfb with Mesa's software
// OpenGL writes a screenshot, and the picture is what a player would see
// (the right size, not blank; for the showcase scene, a lit 3D view with
// the stage text over it; in a phone-shaped window, the whole course's width).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace {

namespace fs = std::filesystem;

struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const {
    return &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
  }
};

bool HaveXvfb() {
  return std::system("command -v xvfb-run >/dev/null 2>&1") == 0;
}

// Runs the program with `args` and returns the screenshot it wrote at `at`
// seconds of game time. The program quits once it has written it, however
// slowly the machine gets there; the real-time limit only ends a run that
// hangs. `prefs`, when given, is the saved state the run starts from.
Picture Shoot(const std::string& name, const std::string& args, std::string* log, double at = 2,
              const std::string& prefs = "") {
  const fs::path dir =
      fs::temp_directory_path() / ("md-smoke-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  if (!prefs.empty()) {
    fs::create_directories(dir / "data");
    std::ofstream(dir / "data" / "prefs.json") << prefs;
  }
  const fs::path shot = dir / "shot.png";
  const std::string cmd =
      "LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s '-screen 0 1080x1920x24' '" MD_MULTIDROP
      "' --screenshot '" +
      shot.string() + "' --at " + std::to_string(at) +
      " --quit-after-screenshot --quit-after 240 --data-dir '" + (dir / "data").string() + "' " +
      args + " > '" + (dir / "log.txt").string() + "' 2>&1";
  const int rc = std::system(cmd.c_str());
  *log = "exit " + std::to_string(rc) + "; log in " + (dir / "log.txt").string();
  Picture p;
  int n = 0;
  unsigned char* data = stbi_load(shot.string().c_str(), &p.w, &p.h, &n, 3);
  if (data) {
    p.rgb.assign(data, data + size_t(p.w) * size_t(p.h) * 3);
    stbi_image_free(data);
  }
  return p;
}

struct Stats {
  int distinctColours = 0;
  double lumaSpread = 0;    // standard deviation of the brightness
  double largestShare = 0;  // share of the most common colour
};

Stats Measure(const Picture& p) {
  std::vector<int> hist(1 << 15, 0);
  double sum = 0, sum2 = 0;
  const int n = p.w * p.h;
  for (int i = 0; i < n; ++i) {
    const unsigned char* c = &p.rgb[size_t(i) * 3];
    hist[size_t(((c[0] >> 3) << 10) | ((c[1] >> 3) << 5) | (c[2] >> 3))]++;
    const double l = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
    sum += l;
    sum2 += l * l;
  }
  Stats s;
  int top = 0;
  for (int v : hist) {
    s.distinctColours += v > 0;
    top = std::max(top, v);
  }
  const double mean = sum / n;
  s.lumaSpread = std::sqrt(std::max(0.0, sum2 / n - mean * mean));
  s.largestShare = double(top) / n;
  return s;
}

TEST(PresentationSmokeTest, TheShowcaseScreenshotShowsALitSceneAndUiText) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
  std::string log;
  const Picture p = Shoot("showcase", "--scene showcase", &log);
  ASSERT_EQ(p.w, 540) << log;
  ASSERT_EQ(p.h, 960) << log;
  const Stats s = Measure(p);
  EXPECT_GT(s.distinctColours, 300) << "shading gives many colours; " << log;
  EXPECT_GT(s.lumaSpread, 20) << log;
  EXPECT_LT(s.largestShare, 0.6) << log;
  // The stage text: white fill in the band near the top of the screen.
  int white = 0;
  for (int y = 960 - 130; y < 960 - 60; ++y) {
    for (int x = 150; x < 390; ++x) {
      const unsigned char* c = p.at(x, y);
      white += c[0] > 235 && c[1] > 235 && c[2] > 235;
    }
  }
  EXPECT_GT(white, 1500) << "the \"STAGE 1\" text is drawn; " << log;
  // Lit balls: reds of several brightnesses.
  int darkRed = 0, brightRed = 0;
  for (int i = 0; i < p.w * p.h; ++i) {
    const unsigned char* c = &p.rgb[size_t(i) * 3];
    if (c[0] > c[1] + 60 && c[0] > c[2] + 30) (c[0] > 220 ? brightRed : darkRed) += 1;
  }
  EXPECT_GT(darkRed, 200) << log;
  EXPECT_GT(brightRed, 200) << log;
}

TEST(PresentationSmokeTest, TheDefaultStartWritesAFullSizeScreenshotThatIsNotBlank) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
  std::string log;
  const Picture p = Shoot("default", "", &log);
  ASSERT_EQ(p.w, 540) << log;
  ASSERT_EQ(p.h, 960) << log;
  const Stats s = Measure(p);
  EXPECT_GT(s.distinctColours, 20) << log;
  EXPECT_LT(s.largestShare, 0.99) << "a splash may be mostly one colour, but not all of it; "
                                  << log;
}

// A phone's shape on the desktop (--window): the screenshot has the window's
// size, and across the course below its first gates both side walls show,
// white, with the pale floor between them, inside the picture.
TEST(PresentationSmokeTest, APhoneShapedWindowShowsBothWallsOfTheCourse) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
  for (auto [w, h] : {std::pair{390, 844}, std::pair{768, 1024}}) {
    std::string log;
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const Picture p = Shoot("window-" + size, "--seed 1 --window " + size, &log, 3.5);
    ASSERT_EQ(p.w, w) << log;
    ASSERT_EQ(p.h, h) << log;
    const int y = int(h * 0.62);
    const auto wall = [&](int x) {
      const unsigned char* c = p.at(x, y);
      return c[0] >= 235 && c[1] >= 235 && c[2] >= 235;
    };
    const auto floor = [&](int x) {
      const unsigned char* c = p.at(x, y);
      return c[0] >= 130 && c[0] <= 190 && c[1] >= 225 && c[2] >= 240;
    };
    int first = -1, last = -1;
    for (int x = 0; x + 4 < w; ++x) {
      bool run = true;
      for (int k = 0; k < 5; ++k) run = run && floor(x + k);
      if (!run) continue;
      if (first < 0) first = x;
      last = x + 4;
    }
    int left = 0, right = 0;
    const int near = w * 12 / 100;
    for (int x = std::max(0, first - near); x < first; ++x) left += wall(x);
    for (int x = last + 1; x <= std::min(w - 1, last + near); ++x) right += wall(x);
    EXPECT_GT(first, 0) << size << ": the floor runs off the left edge; " << log;
    EXPECT_LT(last, w - 1) << size << ": the floor runs off the right edge; " << log;
    EXPECT_GE(left, 3) << size << ": no wall left of the floor; " << log;
    EXPECT_GE(right, 3) << size << ": no wall right of the floor; " << log;
  }
}

TEST(PresentationSmokeTest, TheBotDropsTheBoxAndTheGameSceneIsOnScreen) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
  std::string log;
  // Boot splash 2.6 s, the box armed 1 s later, dragged, released and turned:
  // at 6 s the balls are falling through the first segment. In lock-step, so
  // the picture is of the same moment of the same game however busy the
  // machine is (on the real clock a slow frame is cut to 1/3 s).
  const Picture p = Shoot("game", "--bot --seed 5 --lockstep", &log, 6);
  ASSERT_EQ(p.w, 540) << log;
  ASSERT_EQ(p.h, 960) << log;
  const Stats s = Measure(p);
  EXPECT_GT(s.distinctColours, 80) << log;
  EXPECT_LT(s.largestShare, 0.6) << log;
  // The splash's navy backdrop is gone: the game scene took over.
  int navy = 0;
  for (int i = 0; i < p.w * p.h; ++i) {
    const unsigned char* c = &p.rgb[size_t(i) * 3];
    navy += std::abs(c[0] - 0x1b) < 6 && std::abs(c[1] - 0x23) < 6 && std::abs(c[2] - 0x40) < 6;
  }
  EXPECT_LT(navy, p.w * p.h / 50) << log;
  // Balls: the ball material's cyan, lit and shaded, in many pixels (or its
  // pink, once the first stage's colour lesson has been closed with a tap).
  int ball = 0;
  for (int i = 0; i < p.w * p.h; ++i) {
    const unsigned char* c = &p.rgb[size_t(i) * 3];
    ball += (c[0] < 110 && c[1] > 150 && c[2] > 200) ||
            (c[0] > 200 && c[1] < 130 && c[2] > 100 && c[2] < 190);
  }
  EXPECT_GT(ball, 400) << log;
}

TEST(PresentationSmokeTest, TheCrossPromotionButtonShowsAFrameOfItsClip) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
  std::string log;
  const Picture p = Shoot("crosspromo", "--seed 1", &log, 4);
  ASSERT_EQ(p.w, 540) << log;
  ASSERT_EQ(p.h, 960) << log;
  // The button's clip fills the inside of its frame in the lower right
  // (canvas x 830..1030 and 1400..1600 from the top, at half scale): a
  // picture of many colours, not a blank or magenta rectangle.
  std::vector<int> hist(1 << 15, 0);
  int magenta = 0, distinct = 0;
  for (int y = 703; y < 797; ++y) {
    for (int x = 418; x < 512; ++x) {
      const unsigned char* c = p.at(x, y);
      hist[size_t(((c[0] >> 3) << 10) | ((c[1] >> 3) << 5) | (c[2] >> 3))]++;
      magenta += c[0] > 240 && c[1] < 20 && c[2] > 240;
    }
  }
  for (int v : hist) distinct += v > 0;
  EXPECT_GT(distinct, 15) << log;
  EXPECT_EQ(magenta, 0) << log;
}

// The settings panel at 540 x 960 shows each switch as the saved state has
// it: the knob on the right over a green track when on, on the left over a
// grey one when off.
TEST(PresentationSmokeTest, TheSettingsPanelShowsEachSwitchAsSaved) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
  std::string log;
  const Picture p = Shoot("settings", "--show settings --level 3", &log, 3.5,
                          "{\"IsOnMusic\": 1, \"ReduceMotion\": 1}\n");
  ASSERT_EQ(p.w, 540) << log;
  ASSERT_EQ(p.h, 960) << log;
  // Rows from the top: sound, music, vibration, reduce motion, shapes; the
  // switches' middle at x 420, their knobs 25 pixels either side.
  const struct {
    const char* name;
    int y;
    bool on;
  } rows[] = {{"sound", 355, true},
              {"music", 415, false},
              {"vibration", 475, true},
              {"reduce motion", 535, true},
              {"shapes", 595, false}};
  auto white = [&](int x, int y) {
    const unsigned char* c = p.at(x, y);
    return c[0] > 235 && c[1] > 235 && c[2] > 235;
  };
  auto green = [&](int x, int y) {
    const unsigned char* c = p.at(x, y);
    return c[1] > c[0] + 50 && c[1] > c[2] + 30;
  };
  auto grey = [&](int x, int y) {
    const unsigned char* c = p.at(x, y);
    return std::abs(c[0] - c[1]) < 24 && std::abs(c[1] - c[2]) < 30 && c[1] < 225 && c[1] > 120;
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const int knob = r.on ? 445 : 395, track = r.on ? 395 : 445;
    EXPECT_TRUE(white(knob, r.y)) << "the knob on the " << (r.on ? "right" : "left") << "; " << log;
    EXPECT_TRUE(r.on ? green(track, r.y) : grey(track, r.y)) << log;
  }
}

// In the window the mixer plays what the game plays: every play of the bot's
// first seconds (the music, the colour lesson's switch, the balls' pops)
// reached a channel of the device (SDL's dummy driver on a machine without a
// sound card).
TEST(PresentationSmokeTest, TheWindowMixesEverySoundItPlays) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
  std::string log;
  const Picture p = Shoot("sound", "--bot --seed 4", &log, 9);
  ASSERT_EQ(p.w, 540) << log;
  const fs::path run =
      fs::temp_directory_path() / ("md-smoke-sound-" + std::to_string(::getpid())) / "data";
  std::ifstream in(run / "multidrop.log");
  std::string line, mixedLine;
  while (std::getline(in, line)) {
    if (line.find("plays mixed") != std::string::npos) mixedLine = line;
  }
  int mixed = -1, plays = -1;
  const size_t at = mixedLine.find("audio: ");
  ASSERT_NE(at, std::string::npos) << "no mixing summary in the log; " << log;
  ASSERT_EQ(std::sscanf(mixedLine.c_str() + at, "audio: %d of %d plays mixed", &mixed, &plays), 2)
      << mixedLine;
  EXPECT_GT(plays, 5) << mixedLine;
  EXPECT_EQ(mixed, plays) << mixedLine;
}

}  // namespace
