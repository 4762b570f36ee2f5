// The daily access report against a real receiver on 127.0.0.1: the form,
// the retries per platform, the install/access kinds across days; and the
// identifiers it sends.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "engine/platform/md5.h"
#include "services/access/sunlog.h"
#include "support/services_fixture.h"
#include "support/test_proxy.h"

namespace md {
namespace {

using Vastel::Accessor;
using Vastel::Identifier;
using Vastel::Network;
using Vastel::Referrer;
using Vastel::Sunlog;

namespace fs = std::filesystem;
constexpr auto kDay = std::chrono::hours(24);

class AccessTest : public test::ServicesTest {
 protected:
  void TearDown() override {
    Sunlog::Shutdown();
    test::ServicesTest::TearDown();
  }
  // One start of the program: the start-up hook, then frames until the
  // report is done (posted and answered, retries spent, or nothing due).
  void Start() {
    Sunlog::Shutdown();
    Sunlog::AfterSceneLoad();
    Settle();
  }
  // Frames until no post is in flight and no retry is waiting: two seconds
  // of frames without a new attempt. A post's answer is waited for after
  // the frame that sent it, however slow the machine, so the retries keep
  // their game-time spacing.
  void Settle() {
    int quietFrames = 0, last = -1;
    for (int i = 0; i < 20000 && quietFrames < 120; ++i) {
      Frame();
      if (Sunlog::accessor) Sunlog::accessor->FinishPending(120);
      const int now = Sunlog::accessor ? Sunlog::accessor->attempts() : 0;
      quietFrames = now == last ? quietFrames + 1 : 0;
      last = now;
    }
  }
  test::FormServer& Server() {
    if (!server_) server_ = std::make_unique<test::FormServer>();
    return *server_;
  }
  std::unique_ptr<test::FormServer> server_;
};

TEST_F(AccessTest, FirstStartPostsTheInstallFormInOrder) {
  test::FormServer& server = Server();
  test::ScopedEnv url("MULTIDROP_ACCESS_URL", server.url());
  test::ScopedEnv lang("LC_ALL", "ja_JP.UTF-8");
  test::LogCapture log;
  Start();
  ASSERT_EQ(server.requests(), 1);
  const test::Form f = server.form(0);
  std::vector<std::string> names;
  for (auto& [k, v] : f) names.push_back(k);
  EXPECT_EQ(names, (std::vector<std::string>{"cc", "platform", "package_name", "cuid", "idfv",
                                             "access_type"}));
  EXPECT_EQ(*test::FormValue(f, "cc"), "JP");
  EXPECT_EQ(*test::FormValue(f, "platform"), "unknown");
  EXPECT_EQ(*test::FormValue(f, "package_name"), "com.vastel.multidrop");
  EXPECT_TRUE(std::regex_match(*test::FormValue(f, "cuid"), std::regex("[0-9a-f]{32}")));
  EXPECT_TRUE(platform::IsUuid(*test::FormValue(f, "idfv")));
  EXPECT_EQ(*test::FormValue(f, "access_type"), "install");
  EXPECT_EQ(log.count("[SUNLOG] INIT"), 1);
  EXPECT_EQ(log.count("[SUNLOG] SUCCESSFUL: 200"), 1);
  EXPECT_EQ(prefs.GetString(Accessor::lastAccess), platform::UtcShortDate(wallNow));
  // The identifiers never reach the log.
  EXPECT_FALSE(log.contains(*test::FormValue(f, "cuid")));
  EXPECT_FALSE(log.contains(*test::FormValue(f, "idfv")));
}

TEST_F(AccessTest, KindsAcrossDays) {
  test::FormServer& server = Server();
  test::ScopedEnv url("MULTIDROP_ACCESS_URL", server.url());
  const auto day0 = wallNow;
  struct Run {
    std::chrono::system_clock::duration when;  // after day zero
    int status;                                // the receiver's answer
    const char* posted;                        // access_type sent, or nullptr
  };
  const Run runs[] = {
      {std::chrono::hours(0), 500, "install"},  // every attempt fails: the date stays unset
      {std::chrono::hours(1), 200, "install"},  // still an install
      {std::chrono::hours(2), 200, nullptr},    // same UTC day: nothing
      {kDay, 200, "access"},                    // next UTC day
      {kDay + std::chrono::hours(5), 200, nullptr},
      {3 * kDay, 200, "access"},
  };
  int seen = 0;
  for (const Run& r : runs) {
    SCOPED_TRACE(std::chrono::duration_cast<std::chrono::hours>(r.when).count());
    wallNow = day0 + r.when;
    server.statuses = {r.status};
    const int before = server.requests();
    Start();
    if (!r.posted) {
      EXPECT_EQ(server.requests(), before);
      continue;
    }
    ASSERT_GT(server.requests(), before);
    for (int i = before; i < server.requests(); ++i)
      EXPECT_EQ(*test::FormValue(server.form(i), "access_type"), r.posted);
    if (r.status >= 400) {
      EXPECT_FALSE(prefs.HasKey(Accessor::lastAccess));
    } else {
      EXPECT_EQ(prefs.GetString(Accessor::lastAccess), platform::UtcShortDate(wallNow));
    }
    ++seen;
  }
  EXPECT_EQ(seen, 4);
}

TEST_F(AccessTest, RetriesPerPlatform) {
  struct Case {
    const char* platform;
    std::vector<int> statuses;
    int attempts;
    int errorLines;
    bool success;
  };
  const Case cases[] = {
      {"desktop", {500}, 2, 1, false},     {"android", {500}, 11, 10, false},
      {"ios", {500}, 11, 10, false},       {"android", {500, 500, 200}, 3, 2, true},
      {"desktop", {503, 200}, 2, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.platform) + " answering " + std::to_string(c.statuses.front()));
    server_.reset();
    test::FormServer& server = Server();
    server.statuses = c.statuses;
    test::ScopedEnv url("MULTIDROP_ACCESS_URL", server.url());
    test::ScopedEnv kind("MULTIDROP_PLATFORM", c.platform);
    platform::ReloadPlatform();
    prefs.DeleteAll();
    test::LogCapture log;
    Start();
    EXPECT_EQ(server.requests(), c.attempts);
    EXPECT_EQ(Sunlog::accessor->RETRY_THRESHOLD, std::string(c.platform) == "desktop" ? 1 : 10);
    EXPECT_EQ(log.countPrefix("[SUNLOG] ERROR: "), c.errorLines);
    EXPECT_EQ(log.count("[SUNLOG] ERROR: " + std::to_string(c.statuses.front())), c.errorLines);
    EXPECT_EQ(log.count("[SUNLOG] SUCCESSFUL: 200"), c.success ? 1 : 0);
    EXPECT_EQ(prefs.HasKey(Accessor::lastAccess), c.success);
    // Every attempt sent the same form.
    for (int i = 1; i < server.requests(); ++i) EXPECT_EQ(server.form(i), server.form(0));
    const test::Form f = server.form(0);
    EXPECT_EQ(*test::FormValue(f, "platform"),
              std::string(c.platform) == "desktop" ? "unknown" : c.platform);
  }
}

TEST_F(AccessTest, OnlyTheServersOwn2xxMarksTheDayDone) {
  // A moved endpoint or a captive portal answers with a redirect; a proxy
  // answers a tunnel itself. None of them took the form.
  using Tunnel = test::TestProxy::Tunnel;
  struct Case {
    const char* what;
    int status;                    // the receiver's answer
    std::optional<Tunnel> tunnel;  // through a proxy: https through its tunnel
    bool viaForwardProxy;          // through a proxy: plain http forwarded
    const char* line;              // the report's outcome line, each attempt
    bool done;
  };
  const Case cases[] = {
      {"302 to another host", 302, std::nullopt, false, "[SUNLOG] ERROR: 302", false},
      {"307 to another host", 307, std::nullopt, false, "[SUNLOG] ERROR: 307", false},
      {"301 moved", 301, std::nullopt, false, "[SUNLOG] ERROR: 301", false},
      {"proxy tunnel established, then closed", 200, Tunnel::kEstablishAndClose, false,
       "[SUNLOG] ERROR: 0", false},
      {"proxy tunnel established, then a bare 500", 200, Tunnel::kEstablishThenPlainError, false,
       "[SUNLOG] ERROR: 0", false},
      {"proxy forwards, server takes it", 200, std::nullopt, true, "[SUNLOG] SUCCESSFUL: 200",
       true},
      {"proxy forwards, server redirects", 302, std::nullopt, true, "[SUNLOG] ERROR: 302", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prefs.DeleteAll();
    test::FormServer elsewhere;
    server_.reset();
    test::FormServer& server = Server();
    server.statuses = {c.status};
    server.location = elsewhere.url();
    test::TestProxy proxy;
    if (c.tunnel) proxy.tunnel = *c.tunnel;
    std::optional<test::ScopedProxyEnv> env;
    if (c.tunnel || c.viaForwardProxy) env.emplace(proxy.url());
    test::ScopedEnv url("MULTIDROP_ACCESS_URL",
                        c.tunnel ? "https://access.example.invalid/client/access" : server.url());
    test::LogCapture log;
    Start();
    // Desktop: the first attempt and one retry.
    EXPECT_EQ(Sunlog::accessor->attempts(), c.done ? 1 : 2);
    EXPECT_EQ(log.count(c.line), 1);
    EXPECT_EQ(log.countPrefix("[SUNLOG] SUCCESSFUL"), c.done ? 1 : 0);
    EXPECT_EQ(prefs.HasKey(Accessor::lastAccess), c.done);
    EXPECT_EQ(elsewhere.requests(), 0) << "a redirect is never followed";
    if (env) {
      EXPECT_FALSE(proxy.requests().empty());
    }
  }
}

TEST_F(AccessTest, TheEndpointIsLoggedWithoutItsSecrets) {
  int port;
  {
    test::FormServer gone;
    port = gone.port();
  }
  const std::string host = "127.0.0.1:" + std::to_string(port);
  struct Case {
    std::string url;
    std::string shown;  // in the log line
  };
  const Case cases[] = {
      // Nobody answers: the "no answer from" line.
      {"http://alice:s3cr3t@" + host + "/client/access?key=t0ken",
       "http://" + host + "/client/access"},
      {"http://" + host + "/client/access#t0ken", "http://" + host + "/client/access"},
      // Not an address the client takes: the "no usable access endpoint" line.
      {"ftp://alice:s3cr3t@" + host + "/x?key=t0ken", "ftp://" + host + "/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    test::ScopedEnv url("MULTIDROP_ACCESS_URL", c.url);
    test::LogCapture log;
    Start();
    EXPECT_TRUE(log.contains(c.shown)) << "the address is still named";
    for (const char* secret : {"alice", "s3cr3t", "t0ken"}) EXPECT_FALSE(log.contains(secret));
  }
}

TEST_F(AccessTest, NoReceiverFailsQuietlyAndTheGameGoesOn) {
  int port;
  {
    test::FormServer gone;
    port = gone.port();
  }
  test::ScopedEnv url("MULTIDROP_ACCESS_URL",
                      "http://127.0.0.1:" + std::to_string(port) + "/client/access");
  test::LogCapture log;
  Start();
  EXPECT_EQ(Sunlog::accessor->attempts(), 2);
  EXPECT_EQ(log.count("[SUNLOG] ERROR: 0"), 1);
  EXPECT_TRUE(log.contains("[SUNLOG] no answer from http://127.0.0.1:"));
  EXPECT_FALSE(prefs.HasKey(Accessor::lastAccess));
}

TEST_F(AccessTest, SilentReceiverDoesNotHoldUpFrames) {
  test::FormServer& server = Server();
  server.hang = true;
  test::ScopedEnv url("MULTIDROP_ACCESS_URL", server.url());
  // The post's time limit is far off: only the test ends the wait.
  test::ScopedEnv timeout("MULTIDROP_ACCESS_TIMEOUT", "120");
  test::LogCapture log;
  Sunlog::AfterSceneLoad();
  ASSERT_TRUE(FramesUntilAnswered([&] { return server.requests() == 1; }));
  // Ten seconds of game while the post waits on its worker.
  const int64_t before = engine.frameCount();
  Frames(600);
  EXPECT_EQ(engine.frameCount() - before, 600);
  EXPECT_EQ(log.countPrefix("[SUNLOG] ERROR"), 0);
  EXPECT_EQ(log.countPrefix("[SUNLOG] SUCCESSFUL"), 0);
  // The answer, when it comes, is taken as usual.
  server.Release();
  ASSERT_TRUE(FramesUntilAnswered([&] { return log.count("[SUNLOG] SUCCESSFUL: 200") == 1; }));
  EXPECT_EQ(server.requests(), 1);
}

TEST_F(AccessTest, MissingEndpointIsNamed) {
  noReceiver.reset();
  test::ScopedEnv kind("MULTIDROP_PLATFORM", "android");
  platform::ReloadPlatform();
  test::LogCapture log;
  Start();
  EXPECT_TRUE(log.contains("no usable access endpoint"));
  EXPECT_TRUE(log.contains("sets no mobile_host"));
  EXPECT_EQ(Sunlog::accessor->attempts(), 0);
}

TEST_F(AccessTest, SettingsNumbersOutOfRangeKeepTheirDefaults) {
  // 1e300 s of grace would hold the exit (and its save) forever.
  const fs::path root = dir / "root";
  fs::create_directories(root / "config");
  {
    std::ofstream(root / "config/access.json")
        << R"({"shutdown_grace_seconds": 1e300, "timeout_seconds": -1})";
  }
  Settings().assetRoot = root;
  test::LogCapture log;
  const Vastel::AccessSettings s = Vastel::AccessSettings::FromConfig();
  Settings().assetRoot = MD_SOURCE_DIR;
  EXPECT_EQ(s.shutdownGraceSeconds, 2.0);
  EXPECT_EQ(s.timeoutSeconds, 10.0);
  EXPECT_TRUE(log.contains("\"shutdown_grace_seconds\" = 1e+300 is outside 0..30")) << "reported";
}

TEST_F(AccessTest, WithoutAUsableSettingsFileTheReportIsSkippedAndSaysWhy) {
  // No endpoint is built in: the settings file is where it comes from.
  noReceiver.reset();
  Settings().assetRoot = dir;
  std::filesystem::create_directories(dir / "config");
  const std::pair<const char*, const char*> cases[] = {
      {nullptr, "access.json is missing"},
      {"{\"desktop_endpoint\": ", "access.json cannot be used"},
  };
  for (const auto& [text, why] : cases) {
    SCOPED_TRACE(why);
    std::filesystem::remove(dir / "config" / "access.json");
    if (text) std::ofstream(dir / "config" / "access.json") << text;
    test::LogCapture log;
    Start();
    EXPECT_TRUE(log.contains(why));
    EXPECT_TRUE(log.contains("the report is skipped"));
    EXPECT_EQ(Sunlog::accessor->attempts(), 0);
  }
}

// -- Identifiers -------------------------------------------------------------------

class IdentifierTest : public test::ServicesTest {};

TEST_F(IdentifierTest, CustomUserIsMadeOnceFromDeviceAndTime) {
  EXPECT_TRUE(Identifier(nullptr).TrackingEnabled());  // fresh install, before any answer
  Identifier id(nullptr);
  const std::string first = id.CustomUser();
  EXPECT_EQ(first,
            platform::Md5Hex(id.ForVendor() + std::to_string(platform::UnixSeconds(wallNow))));
  wallNow += std::chrono::seconds(5);
  EXPECT_EQ(id.CustomUser(), first);
  EXPECT_EQ(prefs.GetString(Identifier::Idcu), first);
  // Another installation on the same device, later: another id.
  prefs.DeleteAll();
  EXPECT_NE(Identifier(nullptr).CustomUser(), first);
}

// A stored id of another form is a damaged save: a new one is made (from
// the device's id, itself from the OS's entropy, and the time), with a
// warning that never shows the old value, and the rest of the store stays.
TEST_F(IdentifierTest, AStoredCustomUserOfAnotherFormIsReplaced) {
  const std::string good = "0123456789abcdef0123456789abcdef";
  const struct {
    std::string stored;
    bool kept;
  } cases[] = {
      {good, true},
      {"", false},
      {std::string(100000, '7'), false},
      {"0123456789ABCDEF0123456789ABCDEF", false},
      {good.substr(1), false},
      {good + "0", false},
      {"0123456789abcdef0123456789abcdeg", false},
      {"ffffffff-ffff-ffff-ffff-ffffffffff", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.substr(0, 40));
    prefs.DeleteAll();
    prefs.SetInt("CoinCount", 12);
    prefs.SetString(Identifier::Idcu, c.stored);
    test::LogCapture log;
    Identifier id(nullptr);
    const std::string got = id.CustomUser();
    EXPECT_TRUE(Identifier::IsCustomUserForm(got)) << got.substr(0, 40);
    EXPECT_EQ(got == c.stored, c.kept);
    EXPECT_EQ(log.contains("is not 32 lower-case hexadecimal digits; a new one is made"), !c.kept);
    if (!c.stored.empty()) {
      EXPECT_FALSE(log.contains(c.stored.substr(0, 20))) << "never logged";
    }
    EXPECT_EQ(prefs.GetString(Identifier::Idcu), got) << "the new one is stored";
    EXPECT_EQ(id.CustomUser(), got) << "and kept";
    EXPECT_EQ(prefs.GetInt("CoinCount"), 12);
  }
}

TEST_F(IdentifierTest, DesktopAnswersAtOnceWithoutTracking) {
  int ready = 0;
  Identifier id([&] { ++ready; });
  EXPECT_FALSE(id.IsIdentifierReady());
  id.initialize();
  EXPECT_TRUE(id.IsIdentifierReady());
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(id.ForAdvertising(), "");
  EXPECT_FALSE(id.TrackingEnabled());
  EXPECT_EQ(prefs.GetInt(Identifier::trackingEnabled, -1), 0);
}

TEST_F(IdentifierTest, ReferrerNetwork) {
  int ready = 0;
  Referrer r([&] { ++ready; });
  r.initialize();
  EXPECT_TRUE(r.IsReferrerReady());
  EXPECT_EQ(ready, 1);
  EXPECT_FALSE(r.GetNetwork().has_value());
  EXPECT_FALSE(r.AlreadyHasReferrer());
  r.SetNetwork(std::nullopt);
  EXPECT_FALSE(prefs.HasKey(Referrer::referrer));
  prefs.SetInt(Referrer::referrer, 4);
  EXPECT_EQ(r.GetNetwork(), Network::AppLovin);
  r.SetNetwork(std::nullopt);  // an empty value changes nothing
  EXPECT_EQ(r.GetNetwork(), Network::AppLovin);
  r.SetNetwork(Network::Tapjoy);
  EXPECT_EQ(prefs.GetInt(Referrer::referrer), 13);
}

}  // namespace
}  // namespace md
