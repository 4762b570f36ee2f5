// The replay file at the engine's input: what the recorder writes is what
// the reader reads back, and the player hands each frame exactly the events
// the recorded frame applied; the content hash follows config/*.json and
// scenes/**/*.json and nothing else.
#include "app/replay.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/render/screen.h"

namespace md {
namespace {

namespace fs = std::filesystem;

// One pointer event flattened with its frame number, so that two runs can be compared index by
// index.
struct Applied {
  int64_t frame;
  PointerEvent::Kind kind;
  float x, y;
};

// Compares bit patterns, so a float that loses its last bit in the file fails, and 0 differs from
// -0. Two NaNs match whatever their payload bits.
bool SameBits(float a, float b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

class ReplayFileTest : public ::testing::Test {
 protected:
  // The process id keeps test processes that run at the same time out of each other's files.
  fs::path dir = fs::temp_directory_path() / ("md-replay-file-" + std::to_string(::getpid()));
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
    Input::Reset();
  }
  void TearDown() override {
    // Tap, source and screen size are global and outlive the test. The tap also refers to a vector
    // in the test body, which is gone by now.
    Input::SetTap(nullptr);
    Input::SetSource(nullptr);
    Screen::SetSize(Screen::kDefaultWidth, Screen::kDefaultHeight);
    fs::remove_all(dir);
  }
};

TEST_F(ReplayFileTest, WhatTheRecorderWritesPlaysBackTheSameEventsInTheSameFrames) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Frame -> the events injected before it: fractions that need all nine
  // digits, a press and release in one frame, a position that is not a number.
  const std::vector<std::pair<int64_t, std::vector<PointerEvent>>> script = {
      {3, {{PointerEvent::kDown, {270.f, 657.775818f}}}},
      {4, {{PointerEvent::kMove, {274.688629f, 1.f / 3.f}}, {PointerEvent::kMove, {-0.1f, 1e-7f}}}},
      {7, {{PointerEvent::kUp, {12345.678f, 0.f}}, {PointerEvent::kDown, {nan, 5.f}}}},
      {9, {{PointerEvent::kUp, {1.f, 2.f}}}},
  };
  ReplayHeader h;
  h.build = "test";
  // 2^64 - 1 would round to 2^64 if it passed through a double on its way to the file and back.
  // The frame time, 1/48, has no finite decimal form and is still compared exactly later.
  h.seed = 18446744073709551615ull;
  h.frameTime = 1.0 / 48.0;
  h.contentHash = "00ff00ff00ff00ff";
  h.headless = false;
  h.stages = 3;
  h.level = 4;
  h.prefs = {{"coins", -7}, {"name", "Zoë \"quoted\"\nnew line"}};
  h.dataFiles["remote-settings.json"] = "{\n  \"Fail_IS\": true\n}\n";
  const fs::path file = dir / "r.jsonl";
  std::vector<Applied> recorded, played;
  // Makes a tap that appends each event it is given to `out`, which must outlive the tap.
  auto tapInto = [](std::vector<Applied>& out) {
    return [&out](int64_t frame, const std::vector<PointerEvent>& events) {
      for (const PointerEvent& e : events) out.push_back({frame, e.kind, e.pos.x, e.pos.y});
    };
  };
  {
    // The braces end the first engine and its recorder before playback builds a second engine.
    VirtualClock clock;
    Engine engine(clock);
    ReplayRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.Open(file, h, error)) << error;
    recorder.Attach();
    Screen::SetSize(400, 800);
    size_t next = 0;
    // Counts from 1 because the first Frame() call is frame 1: events injected ahead of the third
    // call are expected under frame 3.
    for (int64_t f = 1; f <= 10; ++f) {
      // `next` only moves forward, so the script must be sorted by frame; an entry out of order
      // would block itself and those after it.
      if (next < script.size() && script[next].first == f) {
        for (const PointerEvent& e : script[next].second) {
          if (e.kind == PointerEvent::kMove)
            Input::InjectMove(e.pos);
          else
            Input::InjectPointer(e.kind == PointerEvent::kDown, e.pos);
        }
        ++next;
      }
      // Falls between frames 5 and 6, so playback must show the new width from the sixth entry of
      // `widths`.
      if (f == 6) Screen::SetSize(410, 820);
      clock.Advance(h.frameTime);
      engine.Frame();
    }
    // The last event is in frame 9, so the events alone would not show that a tenth frame ran. The
    // count passed here comes back as endFrame.
    ASSERT_TRUE(recorder.Finish(engine.frameCount(), error)) << error;
  }
  // The expected list is built from the script, not from what the recording run applied, so an
  // event the recorder lost or put in another frame is noticed.
  for (const auto& [frame, events] : script)
    for (const PointerEvent& e : events) recorded.push_back({frame, e.kind, e.pos.x, e.pos.y});

  Replay r;
  std::string error;
  ASSERT_TRUE(ReadReplay(file, "00ff00ff00ff00ff", r, error)) << error;
  EXPECT_EQ(r.header.seed, h.seed);
  EXPECT_EQ(r.header.frameTime, h.frameTime);
  EXPECT_FALSE(r.header.headless);
  EXPECT_EQ(r.header.stages, 3);
  EXPECT_EQ(r.header.level, 4);
  EXPECT_EQ(r.header.prefs, h.prefs);
  EXPECT_EQ(r.header.dataFiles, h.dataFiles);
  EXPECT_EQ(r.endFrame, 10);

  // Played into a new engine: each frame gets exactly the recorded events
  // (injected ones are dropped), and the screen its recorded size.
  {
    VirtualClock clock;
    Engine engine(clock);
    ReplayPlayer player(r);
    player.Attach(engine);
    Input::SetTap(tapInto(played));
    std::vector<int> widths;
    // The player ends this loop by asking the engine to quit. The size check on `widths` shows
    // that this happened after exactly ten frames.
    while (!engine.quitRequested()) {
      Input::InjectPointer(true, {1, 1});  // a window's press: not the replay's
      clock.Advance(r.header.frameTime);
      engine.Frame();
      widths.push_back(Screen::width());
    }
    EXPECT_EQ(player.framesPlayed(), 10);
    ASSERT_EQ(widths.size(), 10u);
    EXPECT_EQ(widths[0], 400);
    EXPECT_EQ(widths[5], 410);  // the resize before frame 6
  }
  // Asserted before the loop, which indexes both lists. The script holds 1 + 2 + 2 + 1 = 6 events;
  // if the press injected in each of the ten frames got through, there would be 16.
  ASSERT_EQ(played.size(), recorded.size());
  for (size_t i = 0; i < played.size(); ++i) {
    EXPECT_EQ(played[i].frame, recorded[i].frame) << i;
    EXPECT_EQ(played[i].kind, recorded[i].kind) << i;
    EXPECT_TRUE(SameBits(played[i].x, recorded[i].x)) << i << ": " << played[i].x;
    EXPECT_TRUE(SameBits(played[i].y, recorded[i].y)) << i << ": " << played[i].y;
  }
}

TEST_F(ReplayFileTest, TheContentHashFollowsTheSettingsAndScenesOnly) {
  auto put = [&](const std::string& name, const std::string& text) {
    // Writes in binary mode, so the line endings in the cases reach the disk as spelled.
    fs::create_directories((dir / name).parent_path());
    std::ofstream(dir / name, std::ios::binary) << text;
  };
  // The tree mixes files that count, JSON under config and scenes at any depth, with files that
  // must not: notes, an image and JSON under assets.
  put("config/ads.json", "{}");
  put("config/README.md", "notes");
  put("scenes/game.json", "{\"a\":1}");
  put("scenes/prefabs/cup.json", "{}");
  put("scenes/showcase.png", "png");
  put("assets/x.json", "{}");
  const std::string base = ContentHash(dir);
  EXPECT_EQ(base.size(), 16u);
  // The cases build on each other, so their order matters. The second keeps the tokens of the
  // first and changes only the spacing. The moved scene keeps its bytes, so its changed hash shows
  // that file names count too.
  struct Case {
    const char* what;
    std::function<void()> change;
    bool changes;
  } cases[] = {
      {"a settings file", [&] { put("config/ads.json", "{\"a\": \"x y\"}"); }, true},
      {"only the space between tokens",
       [&] { put("config/ads.json", "{ \"a\" :\n\t\"x y\" }\r\n"); }, false},
      {"the space in a text", [&] { put("config/ads.json", "{\"a\":\"x  y\"}"); }, true},
      {"an escaped quote", [&] { put("config/ads.json", "{\"a\":\"x\\\" y\"}"); }, true},
      // The text goes on after an escaped quote: its space counts.
      {"the space after an escaped quote", [&] { put("config/ads.json", "{\"a\":\"x\\\"y\"}"); },
       true},
      {"a nested scene", [&] { put("scenes/prefabs/cup.json", "{\"r\":2}"); }, true},
      {"a new settings file", [&] { put("config/more.json", "{}"); }, true},
      {"a scene moved", [&] { fs::rename(dir / "scenes/game.json", dir / "scenes/game2.json"); },
       true},
      {"the settings' notes", [&] { put("config/README.md", "other notes"); }, false},
      {"an image beside the scenes", [&] { put("scenes/showcase.png", "other"); }, false},
      {"an asset", [&] { put("assets/x.json", "{\"b\":1}"); }, false},
  };
  std::string last = base;
  for (const Case& c : cases) {
    c.change();
    const std::string now = ContentHash(dir);
    // Compared with the hash after the previous case, not with `base`, so each row is judged by
    // its own change alone.
    EXPECT_EQ(now != last, c.changes) << c.what;
    last = now;
  }
}

}  // namespace
}  // namespace md
