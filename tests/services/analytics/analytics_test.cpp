// Analytics: the retention count under a moved clock, the events a fresh
// start writes to analytics.jsonl through the stage flow, the events held
// until the SDK is ready, a failed dependency check; the review prompt and
// the remote flag.
#include "services/sdk/analytics.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "engine/core/random.h"
#include "game/stage/game_event_manager.h"
#include "game/stage/play_options.h"
#include "game/stage/stage_manager.h"
#include "services/access/sunlog.h"
#include "services/analytics/custom_review_manager.h"
#include "services/analytics/events_manager.h"
#include "services/analytics/remote_setter.h"
#include "services/analytics/retention.h"
#include "services/sdk/remote_settings.h"
#include "services/sdk/review.h"
#include "support/full_disk.h"
#include "support/services_fixture.h"
#include "support/stage_scene.h"
#include "support/within.h"

namespace md {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Vastel::Retention;

class ScopedTimeZone {
 public:
  // The member is built before this body runs, so tzset reads the new TZ. The call is needed
  // because not every time function of the C library rereads the variable by itself.
  explicit ScopedTimeZone(const char* tz) : env_("TZ", tz) { tzset(); }
  ~ScopedTimeZone() { tzset(); }

 private:
  test::ScopedEnv env_;
};

class RetentionTest : public test::ServicesTest {};

TEST_F(RetentionTest, PackedStampForm) {
  // 2000-01-01 00:00 UTC is 630822816000000000 ticks; the local-kind bit
  // makes the stored number negative.
  const auto y2k = platform::WallTime(std::chrono::seconds(946684800));
  // The stored number is the tick count plus the lowest 64-bit value: -9223372036854775808 +
  // 630822816000000000 = -8592549220854775808. The later check adds 123.456789 s, which must come
  // back with no microsecond lost.
  EXPECT_EQ(Retention::ToBinary(y2k), -8592549220854775807LL - 1);
  EXPECT_EQ(Retention::FromBinary(Retention::ToBinary(y2k)), y2k);
  const auto odd = y2k + 123456789us;
  EXPECT_EQ(Retention::FromBinary(Retention::ToBinary(odd)), odd);
}

TEST_F(RetentionTest, DayAcrossClockMoves) {
  // POSIX zone texts count westward, so JST-9 is nine hours ahead of UTC and PST8 eight behind.
  // Day zero is a local midnight: its instant differs from zone to zone, while the day counts must
  // not.
  for (const char* tz : {"UTC0", "JST-9", "PST8"}) {
    SCOPED_TRACE(tz);
    ScopedTimeZone zone(tz);
    prefs.DeleteAll();
    wallNow = platform::WallTime(std::chrono::seconds(1798000000)) + 13h + 7min + 5s;
    const Retention first;  // stamps day zero: today 00:00 local, seconds kept
    EXPECT_EQ(const_cast<Retention&>(first).Day(), 0);
    const std::string stamp = prefs.GetString(Retention::RETENTION_TIMESTAMP);
    EXPECT_EQ(stamp[0], '-');
    const platform::WallTime dayZero = Retention::FromBinary(std::stoll(stamp));
    EXPECT_EQ(Retention::WholeLocalDays(dayZero, Retention::GetToday(0)), 0);

    // Days are cut toward zero, not rounded down: -23 h is day 0, and -50 h (-2.08 days) is day
    // -2. Day 0 therefore spans nearly two days, from just under 24 h before the stamp to just
    // under 24 h after it.
    const struct {
      std::chrono::system_clock::duration fromDayZero;
      int day;
    } cases[] = {
        {0s, 0},    {23h + 59min, 0}, {24h, 1}, {47h, 1},   // 1 day and 23 hours
        {48h, 2},   {30 * 24h, 30},   {-1h, 0}, {-23h, 0},  // back by less than a day
        {-24h, -1}, {-50h, -2},
    };
    for (const auto& c : cases) {
      wallNow = dayZero + c.fromDayZero;
      // A new object per case, as one that has worked out a positive day keeps it for good.
      Retention later;
      EXPECT_EQ(later.Day(), c.day)
          << std::chrono::duration_cast<std::chrono::minutes>(c.fromDayZero).count();
      EXPECT_EQ(prefs.GetString(Retention::RETENTION_TIMESTAMP), stamp);  // written once
    }
  }
}

TEST_F(RetentionTest, AStampBeyondTheClockRangeCountsFromToday) {
  ScopedTimeZone zone("UTC0");
  // The list holds both ends of the 64-bit range, 2^62 - 1, 0 and -2^62. The stamp must be
  // replaced by today's in these cases, and not be turned into a huge or overflowing day count.
  for (const char* odd : {"-9223372036854775808", "9223372036854775807", "4611686018427387903", "0",
                          "-4611686018427387904"}) {
    prefs.SetString(Retention::RETENTION_TIMESTAMP, odd);
    Retention r;
    EXPECT_EQ(r.Day(), 0) << odd;
    const std::string stamp = prefs.GetString(Retention::RETENTION_TIMESTAMP);
    EXPECT_NE(stamp, odd) << "re-stamped";
    EXPECT_EQ(
        Retention::WholeLocalDays(Retention::FromBinary(std::stoll(stamp)), Retention::GetToday(0)),
        0);
  }
}

// Shows both sides of the rule. 30 h before day zero is -1.25 days, so -1, which is worked out
// again once the clock has moved on. 30 h after it is day 1, and the object stays at 1 even at 100
// h, where a new one would say 4.
TEST_F(RetentionTest, NegativeDayIsRecomputedPositiveIsNot) {
  ScopedTimeZone zone("UTC0");
  Retention dayZero;
  const platform::WallTime zero =
      Retention::FromBinary(std::stoll(prefs.GetString(Retention::RETENTION_TIMESTAMP)));
  wallNow = zero - 30h;
  Retention back;
  EXPECT_EQ(back.Day(), -1);
  wallNow = zero + 2h;
  EXPECT_EQ(back.Day(), 0);  // recomputed at the next use
  wallNow = zero + 30h;
  Retention ahead;
  EXPECT_EQ(ahead.Day(), 1);
  wallNow = zero + 100h;
  EXPECT_EQ(ahead.Day(), 1);  // not advanced during a run
}

// -- Events through the stage flow -------------------------------------------------

nlohmann::json EventsScene(bool duplicate = false) {
  // The first manager to wake is the one that stays, so the real one goes to the front of the
  // stage scene and the duplicate to the end.
  nlohmann::json j = test::StageSceneJson();
  auto& objects = j["objects"];
  // The analytics gateway wakes first so the stage flow finds it.
  const nlohmann::json events = {{"name", "EventsManager"},
                                 {"components", {{{"type", "EventsManager"}}}}};
  objects.insert(objects.begin(), events);
  if (duplicate)
    objects.push_back({{"name", "EventsManager2"}, {"components", {{{"type", "EventsManager"}}}}});
  objects.push_back({{"name", "Review"}, {"components", {{{"type", "CustomReviewManager"}}}}});
  return j;
}

// The local analytics stand-in with its dependency check held until the
// test lets it answer.
class HeldAnalytics final : public sdk::AnalyticsSdk {
 public:
  std::unique_ptr<sdk::AnalyticsSdk> inner = sdk::MakeLocalAnalytics();
  std::function<void(sdk::DependencyStatus)> held;
  const char* ShortName() const override { return inner->ShortName(); }
  // The callback is parked and the inner check is not started, so the events manager hears nothing
  // until Answer is called.
  void CheckAndFixDependenciesAsync(std::function<void(sdk::DependencyStatus)> done) override {
    held = std::move(done);
  }
  void Answer(sdk::DependencyStatus s) {
    inner->CheckAndFixDependenciesAsync([this, s](sdk::DependencyStatus) { held(s); });
  }
  void SetUserId(const std::string& id) override { inner->SetUserId(id); }
  void LogEvent(const std::string& name, const std::vector<sdk::AnalyticsParameter>& p) override {
    inner->LogEvent(name, p);
  }
};

class AnalyticsTest : public test::ServicesTest {
 protected:
  void SetUp() override {
    test::ServicesTest::SetUp();
    sdk::SetAnalytics(nullptr);
    sdk::ForceLocalDependencyStatus(nullptr);
    Random::Seed(99);
    PlayOptions::Current().level = -1;
  }
  void TearDown() override {
    ClearScene();
    sdk::ForceLocalDependencyStatus(nullptr);
    sdk::SetAnalytics(nullptr);
    Vastel::Sunlog::Shutdown();
    test::ServicesTest::TearDown();
  }
  void Load(const nlohmann::json& scene) {
    std::string err;
    ASSERT_TRUE(engine.LoadSceneFromJson(scene, "analytics.json", &err)) << err;
  }
  // Reads the whole file again on each call. With no file the stream fails and the list is empty,
  // which the test of the failed check relies on.
  std::vector<nlohmann::ordered_json> Events() {
    std::vector<nlohmann::ordered_json> out;
    std::ifstream in(dir / "analytics.jsonl");
    for (std::string line; std::getline(in, line);)
      out.push_back(nlohmann::ordered_json::parse(line));
    return out;
  }
  // Puts an event on one line, such as "Try Stage=Stage 1 Retention=Day 0". Texts go in without
  // their quotes, other kinds as JSON.
  static std::string Describe(const nlohmann::ordered_json& e) {
    std::string s = e["name"].get<std::string>();
    for (auto& [k, v] : e["params"].items())
      s += " " + k + "=" + (v.is_string() ? v.get<std::string>() : v.dump());
    return s;
  }
};

TEST_F(AnalyticsTest, FreshStartLogsAppOpenThenTheHeldStageEvents) {
  auto held = std::make_unique<HeldAnalytics>();
  // Taken before the move below gives the object away, so that the test can still call Answer on
  // it.
  HeldAnalytics* sdk = held.get();
  sdk::SetAnalytics(std::move(held));
  Load(EventsScene());
  ASSERT_TRUE(EventsManager::instance);
  EXPECT_FALSE(EventsManager::instance->isReady());
  Frames(10);  // StageManager's first frame raised the first-launch Clear and the first Try
  // Two stage events are held, each under two names: Clear with level_end, Try with level_start.
  // app_open is not among the four; it is written ahead of them once the SDK is ready.
  EXPECT_EQ(EventsManager::instance->pendingEvents(), 4u);
  EXPECT_FALSE(fs::exists(dir / "analytics.jsonl"));
  sdk->Answer(sdk::DependencyStatus::kAvailable);
  ASSERT_TRUE(FramesUntil([] { return EventsManager::instance->isReady(); }));
  std::vector<std::string> got;
  for (auto& e : Events()) got.push_back(Describe(e));
  EXPECT_EQ(got, (std::vector<std::string>{
                     "app_open",
                     "Clear Stage=Stage 0 Retention=Day 0",
                     "level_end level_name=Stage 0",
                     "Try Stage=Stage 1 Retention=Day 0",
                     "level_start level_name=Stage 1",
                 }));
  const auto events = Events();
  EXPECT_EQ(events[0]["user_id"], Vastel::Sunlog::CustomUserID());
  // Ready now: the next stage's events are written at once, in order.
  GameEventManager::instance->OnNextStage();
  got.clear();
  for (auto& e : Events()) got.push_back(Describe(e));
  // Five lines so far plus four for the stage change: Clear and level_end, then Try and
  // level_start. That puts the Clear at index 5 and the Try at 7.
  ASSERT_EQ(got.size(), 9u);
  EXPECT_EQ(got[5], "Clear Stage=Stage 1 Retention=Day 0");
  EXPECT_EQ(got[7], "Try Stage=Stage 2 Retention=Day 0");
}

TEST_F(AnalyticsTest, SecondLaunchHasNoFirstLaunchClear) {
  // With ClearZero set, the first-launch Clear is not raised again and just the Try comes. The
  // stored level counts from 0, so 4 is logged as Stage 5.
  prefs.SetInt("ClearZero", 111);
  prefs.SetInt("BallStageLevel", 4);
  Load(EventsScene());
  ASSERT_TRUE(FramesUntil([] { return EventsManager::instance->isReady(); }));
  std::vector<std::string> got;
  for (auto& e : Events()) got.push_back(Describe(e));
  EXPECT_EQ(got, (std::vector<std::string>{"app_open", "Try Stage=Stage 5 Retention=Day 0",
                                           "level_start level_name=Stage 5"}));
}

TEST_F(AnalyticsTest, FailedDependencyCheckLogsNothingAllRun) {
  auto held = std::make_unique<HeldAnalytics>();
  HeldAnalytics* sdk = held.get();
  sdk::SetAnalytics(std::move(held));
  test::LogCapture log;
  Load(EventsScene());
  Frames(10);
  EXPECT_EQ(EventsManager::instance->pendingEvents(), 4u);  // held until the answer
  sdk->Answer(sdk::DependencyStatus::kUnavailableMissing);
  // The check's worker answers on the next frame, however busy the machine is.
  EXPECT_EQ(log.count("Could not resolve all Analytics dependencies: UnavailableMissing"), 0);
  Frame();
  ASSERT_EQ(log.count("Could not resolve all Analytics dependencies: UnavailableMissing"), 1);
  // After the failure, events are dropped and not queued: nothing reaches the file and the queue
  // stays empty, so it cannot grow over a long run.
  GameEventManager::instance->OnNextStage();
  EventsManager::instance->LogCustomEvent("custom", {{"a", "b"}});
  Frames(5);
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(EventsManager::instance->pendingEvents(), 0u);
  EXPECT_EQ(log.count("Could not resolve all Analytics dependencies: UnavailableMissing"), 1);
}

// A FIFO where the events go would hold the frame in open() for good: the
// check reports the file unusable, and a writer told it is usable anyway
// refuses it with a message naming it. Each run is in a child process with
// a time limit.
TEST_F(AnalyticsTest, AFifoWhereTheEventsGoHoldsNothingUp) {
  ASSERT_EQ(::mkfifo((dir / "analytics.jsonl").c_str(), 0644), 0);
  for (const bool forced : {false, true}) {
    SCOPED_TRACE(forced ? "told it is usable" : "checked");
    // A child that overruns the 20 s gives no value. The scene is loaded in the child, so this
    // process's engine is unchanged when the second run starts.
    const auto out = test::InChildWithin(20, [&] {
      test::LogCapture log;
      const sdk::DependencyStatus available = sdk::DependencyStatus::kAvailable;
      if (forced) sdk::ForceLocalDependencyStatus(&available);
      Load(EventsScene());
      const std::string expect =
          forced ? "cannot append to " + (dir / "analytics.jsonl").string() +
                       " (it is a FIFO (a named pipe), not a regular file)"
                 : "Could not resolve all Analytics dependencies: UnavailablePermission";
      return std::string(FramesUntil([&] { return log.contains(expect); }) ? "said" : "silent");
    });
    ASSERT_TRUE(out.has_value()) << "the start did not end";
    EXPECT_EQ(*out, "said");
  }
}

TEST_F(AnalyticsTest, RetentionDayIsLoggedWithItsSign) {
  ScopedTimeZone zone("UTC0");
  { Retention stamp; }  // day zero is today
  // Day zero is a midnight, so the hour of the day matters: at 13:00 the clock lands 72 - 13 = 59
  // h before it, which is 2.46 days, cut to -2.
  wallNow -= 72h;  // the clock set back three days: 2 whole days and some hours before day zero
  Load(EventsScene());
  ASSERT_TRUE(FramesUntil([] { return EventsManager::instance->isReady(); }));
  bool found = false;
  for (auto& e : Events()) {
    if (e["name"] == "Try") {
      EXPECT_EQ(e["params"]["Retention"], "Day -2");
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

// The duplicate takes its whole object with it, unlike the ad managers, so a component that shares
// the object would go too.
TEST_F(AnalyticsTest, SecondEventsManagerRemovesItsObject) {
  test::LogCapture log;
  Load(EventsScene(true));
  Frame();
  EXPECT_EQ(
      log.count("Duplicate EventsManager! Please make sure to keep only one object in the game"),
      1);
  EXPECT_EQ(engine.Find("/EventsManager2"), nullptr);
  EXPECT_NE(engine.Find("/EventsManager"), nullptr);
}

TEST_F(AnalyticsTest, ReviewPromptAtLevelTenOnly) {
  sdk::LocalReviewCounts() = {};
  struct Case {
    int fromLevel;
    int requests;
  };
  // The level reached decides, not the one left: 9 becomes 10 and asks once, while 10 becomes 11
  // and 3 becomes 4 without asking.
  for (const Case c : {Case{9, 1}, Case{10, 0}, Case{3, 0}}) {
    SCOPED_TRACE(c.fromLevel);
    ClearScene();
    prefs.SetInt("BallStageLevel", c.fromLevel);
    sdk::LocalReviewCounts() = {};
    Load(EventsScene());
    Frame();
    GameEventManager::instance->OnNextStage();
    Frames(5);
    EXPECT_EQ(sdk::LocalReviewCounts().requests, c.requests);
    EXPECT_EQ(sdk::LocalReviewCounts().launches, c.requests);
  }
}

TEST_F(AnalyticsTest, FailedReviewRequestEndsWithoutLaunch) {
  sdk::LocalReviewCounts() = {};
  // A failing request is still counted, but nothing is launched after it. The error goes back to 0
  // before the checks so that requests in later tests succeed.
  sdk::SetLocalReviewRequestError(3);
  Load(EventsScene());
  Frame();
  CustomReviewManager::instance->StoreReview();
  Frames(5);
  sdk::SetLocalReviewRequestError(0);
  EXPECT_EQ(sdk::LocalReviewCounts().requests, 1);
  EXPECT_EQ(sdk::LocalReviewCounts().launches, 0);
}

// -- Remote flag -------------------------------------------------------------------

class RemoteFlagTest : public test::ServicesTest {
 protected:
  void TearDown() override {
    ClearScene();
    sdk::SetRemoteSettings(nullptr);
    test::ServicesTest::TearDown();
  }
  void Run() {
    sdk::SetRemoteSettings(nullptr);
    RemoteSetter::isFailIS = false;
    std::string err;
    nlohmann::json scene = {
        {"objects", {{{"name", "Remote"}, {"components", {{{"type", "RemoteSetter"}}}}}}}};
    ASSERT_TRUE(engine.LoadSceneFromJson(scene, "remote.json", &err)) << err;
  }
};

TEST_F(RemoteFlagTest, FetchedValueReplacesTheCachedOne) {
  test::LogCapture log;
  { std::ofstream(dir / "remote-settings.json") << R"({"Fail_IS": true})"; }
  Run();
  Frame();  // first frame: the value known before the fetch (none cached yet)
  EXPECT_FALSE(RemoteSetter::isFailIS);
  ASSERT_TRUE(FramesUntil([&] { return log.contains("Fail_IS: True"); }));
  EXPECT_TRUE(RemoteSetter::isFailIS);
  // The next start begins from the cached value, before its fetch ends.
  engine.~Engine();
  // The engine is rebuilt in the same storage, so the fixture's name for it still holds, and the
  // fixture's own destruction ends the new one.
  new (&engine) Engine(clock);
  { std::ofstream(dir / "remote-settings.json") << R"({"Fail_IS": false})"; }
  Run();
  Frame();
  // The settings file already says false and Run cleared the flag, so true can come just from the
  // cache that the first run wrote.
  EXPECT_TRUE(RemoteSetter::isFailIS);
  ASSERT_TRUE(FramesUntil([&] { return log.contains("Fail_IS: False"); }));
  EXPECT_FALSE(RemoteSetter::isFailIS);
}

TEST_F(RemoteFlagTest, BrokenFileKeepsTheValueAndSaysWhere) {
  test::LogCapture log;
  { std::ofstream(dir / "remote-settings.cache.json") << R"({"Fail_IS": true})"; }
  { std::ofstream(dir / "remote-settings.json") << R"({"Fail_IS": tru)"; }
  Run();
  ASSERT_TRUE(FramesUntil([&] { return log.contains("remote-settings.json: not valid JSON"); }));
  Frames(2);
  EXPECT_TRUE(RemoteSetter::isFailIS);
}

TEST_F(RemoteFlagTest, AFlagOfTheWrongKindIsReportedAndReadsAsItsDefault) {
  test::LogCapture log;
  { std::ofstream(dir / "remote-settings.json") << R"({"Fail_IS": "true"})"; }
  Run();
  ASSERT_TRUE(
      FramesUntil([&] { return log.contains("\"Fail_IS\" holds \"true\", not true or false"); }));
  EXPECT_FALSE(RemoteSetter::isFailIS);
}

TEST_F(RemoteFlagTest, DeeplyNestedSettingsAreRefusedAndTheCacheServes) {
  test::LogCapture log;
  { std::ofstream(dir / "remote-settings.cache.json") << R"({"Fail_IS": true})"; }
  {
    std::ofstream out(dir / "remote-settings.json");
    // The brackets are properly closed, so the depth alone can be the reason to refuse the file.
    // The false ahead of the deep part must not leak out.
    out << R"({"Fail_IS": false, "deep": )" << std::string(30000, '[') << std::string(30000, ']')
        << "}";
  }
  Run();
  ASSERT_TRUE(FramesUntil([&] { return log.contains("remote-settings.json: nests deeper than"); }));
  Frames(2);
  EXPECT_TRUE(RemoteSetter::isFailIS) << "the cached value stays in use";
}

// The settings file and its cache as a FIFO, a device, a folder or a file far
// too big: each is refused at once, named in the message, and the value in
// use stays (the cache's when the settings file is the bad one). Each run is
// in a child process with a time limit, so a read that waits fails here.
TEST_F(RemoteFlagTest, AFileThatIsNotAFileIsRefusedAtOnceAndNamed) {
  // The field says holds what follows the path in the message. The two devices have no end, and a
  // FIFO without a writer blocks its reader, so the kind of file has to be checked before reading.
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* says;
  } forms[] = {
      {"FIFO", [](const fs::path& at) { ::mkfifo(at.c_str(), 0644); }, "is a FIFO"},
      {"link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); },
       "is a character device"},
      {"link to /dev/urandom", [](const fs::path& at) { fs::create_symlink("/dev/urandom", at); },
       "is a character device"},
      {"folder", [](const fs::path& at) { fs::create_directories(at); }, "is a folder"},
      {"100 MiB file",
       [](const fs::path& at) {
         std::ofstream(at) << "{";
         // Lengthens the one-byte file to 100 * 1048576 = 104857600 bytes, the number in the
         // expected message.
         fs::resize_file(at, size_t(100) << 20);
       },
       "holds 104857600 bytes"},
  };
  for (const char* bad : {"remote-settings.json", "remote-settings.cache.json"}) {
    for (const auto& form : forms) {
      SCOPED_TRACE(std::string(bad) + " as a " + form.name);
      // remove_all takes a link itself and not its target, and it also clears a folder or a
      // missing path, so it fits all the forms the case before may have left.
      fs::remove_all(dir / "remote-settings.json");
      fs::remove_all(dir / "remote-settings.cache.json");
      // The good file says true in both halves, and Run starts the flag at false, so "true" in the
      // result shows that the good file was used.
      const bool cacheIsBad = std::string(bad) == "remote-settings.cache.json";
      if (cacheIsBad) {
        std::ofstream(dir / "remote-settings.json") << R"({"Fail_IS": true})";
      } else {
        std::ofstream(dir / "remote-settings.cache.json") << R"({"Fail_IS": true})";
      }
      form.make(dir / bad);
      const std::string expect = (dir / bad).string() + ": " + form.says;
      const auto out = test::InChildWithin(20, [&] {
        test::LogCapture log;
        Run();
        const bool said = FramesUntil([&] { return log.contains(expect); });
        Frames(2);
        return std::string(said ? "said " : "silent ") +
               (RemoteSetter::isFailIS ? "true" : "false");
      });
      ASSERT_TRUE(out.has_value()) << "the start did not end";
      EXPECT_EQ(*out, "said true") << "refused, named, and the good file's value in use";
    }
  }
}

TEST_F(RemoteFlagTest, AFullDiskKeepsThePreviousCache) {
  test::LogCapture log;
  const std::string cached = R"({"Fail_IS":true})";
  { std::ofstream(dir / "remote-settings.cache.json") << cached; }
  { std::ofstream(dir / "remote-settings.json") << R"({"Fail_IS": false})"; }
  {
    // The disk is full just for the run, after both files are written. The fetched false still
    // takes effect; what fails is saving it to the cache.
    test::ScopedFullDisk full;
    Run();
    ASSERT_TRUE(FramesUntil([&] { return log.contains("Fail_IS: False"); }));
  }
  EXPECT_TRUE(log.contains("is kept as it was"));
  std::ifstream in(dir / "remote-settings.cache.json");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, cached) << "never emptied";
  // rfind with position 0 gives 0 exactly when the name begins with the prefix, so this is a
  // starts-with test on the files in the folder.
  for (auto& e : fs::directory_iterator(dir))
    EXPECT_NE(e.path().filename().string().rfind("remote-settings.cache.json.tmp", 0), 0u)
        << "a temporary file was left: " << e.path();
}

}  // namespace
}  // namespace md
