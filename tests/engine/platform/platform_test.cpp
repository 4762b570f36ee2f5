// The platform layer: digests, identifiers, region, URL checks, and form
// posts against a real server on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "engine/core/atomic_file.h"
#include "engine/core/random.h"
#include "engine/platform/config.h"
#include "engine/platform/device.h"
#include "engine/platform/http.h"
#include "engine/platform/main_thread.h"
#include "engine/platform/md5.h"
#include "engine/platform/url_opener.h"
#include "support/full_disk.h"
#include "support/services_fixture.h"
#include "support/test_proxy.h"

namespace md {
namespace {

namespace fs = std::filesystem;
using platform::FormField;
using platform::HttpClient;
using platform::HttpResult;

// Runs each string through both implementations, so a digest wrong in the same way in both would
// still be caught here, unlike in the comparison below.
TEST(Md5, DigestsOfKnownStrings) {
  // RFC 1321, appendix A.5.
  const std::pair<const char*, const char*> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (auto& [in, want] : cases) {
    EXPECT_EQ(platform::Md5Hex(in), want) << '"' << in << '"';
    EXPECT_EQ(platform::Md5HexPortable(in), want) << "portable, \"" << in << '"';
  }
  // UTF-8 bytes are hashed as they are.
  EXPECT_EQ(platform::Md5Hex("\xc3\xa9"), platform::Md5Hex(std::string("\xc3\xa9")));
}

TEST(Md5, PortableDigestMatchesTheCryptoLibraryAcrossBlockEdges) {
  // The padding takes one more block from 56 bytes of tail on; lengths
  // around each edge, and bytes of every value, including NUL.
  std::string bytes;
  // 37 is odd, so the first 256 steps run through all 256 byte values before one repeats.
  for (int i = 0; i < 300; ++i) bytes.push_back(char((i * 37 + 11) & 0xFF));
  // The padding needs one marker byte and eight length bytes: 55 + 1 + 8 = 64 fills a block
  // exactly, while 56 spills into a second. The same edge comes again at 119 and 120.
  for (size_t n : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 300}) {
    // The length is given explicitly because the bytes contain NULs, which would end a C string
    // early.
    const std::string_view in(bytes.data(), n);
    EXPECT_EQ(platform::Md5HexPortable(in), platform::Md5Hex(in)) << n << " bytes";
  }
}

// The region is the two letters after the underscore, in upper case, with any encoding or modifier
// after them dropped. Text without such a pair gives ZZ, and so does a numeric region like 419.
TEST(Region, FromLocaleText) {
  const std::pair<const char*, const char*> cases[] = {
      {"en_US.UTF-8", "US"}, {"ja_JP", "JP"}, {"de_de.utf8@euro", "DE"}, {"C", "ZZ"},
      {"POSIX", "ZZ"},       {"en", "ZZ"},    {"sr_RS@latin", "RS"},     {"es_419", "ZZ"},
  };
  for (auto& [loc, want] : cases) EXPECT_EQ(platform::RegionFromLocale(loc), want) << loc;
}

// An address needs the scheme http or https in either case and a host that is not empty; a space
// or line break anywhere refuses it.
TEST(UrlOpener, AcceptsOnlyPlainWebAddresses) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/app?id=1", true},
      {"HTTP://example.com", true},
      {"http://127.0.0.1:3000/x", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://", false},
      {"https:///path", false},
      {"https://example.com/a b", false},
      {"https://example.com/\nrm -rf", false},
      {"https://example.com/;$(reboot)", true},  // no shell ever sees it: passed as one argument
      {"", false},
  };
  for (auto& [url, ok] : cases) EXPECT_EQ(platform::IsOpenableUrl(url), ok) << url;
}

class DeviceTest : public test::ServicesTest {};

TEST_F(DeviceTest, DeviceIdIsMadeOnceAndKept) {
  Random::Seed(7);
  const std::string id = platform::DeviceUniqueIdentifier();
  EXPECT_TRUE(platform::IsUuid(id)) << id;
  // Index 14 is the first digit of the third group: eight digits, a dash, four digits and a dash
  // come before it.
  EXPECT_EQ(id[14], '4');  // version 4
  EXPECT_EQ(platform::DeviceUniqueIdentifier(), id);
  // Reads the file itself, since the second call above could have been answered from memory.
  std::ifstream in(dir / "device-id");
  std::string stored;
  std::getline(in, stored);
  EXPECT_EQ(stored, id);
}

TEST_F(DeviceTest, FreshIdsComeFromTheOsAndLeaveTheGameSourceAlone) {
  // Two installations started with one seed: different ids, and the game's
  // draws after making an id are the draws of that seed.
  Random::Seed(42);
  // The reference draw, taken before any id is made in this test.
  const uint64_t first = Random::Stream("course").Bits();
  std::vector<std::string> ids;
  for (const char* install : {"a", "b"}) {
    Settings().dataDir = dir / install;
    // Both installations start from the same seed, so ids drawn from the seeded source would come
    // out equal and fail the comparison after the loop.
    Random::Seed(42);
    ids.push_back(platform::DeviceUniqueIdentifier());
    // Had making the id used up a draw of this stream, the value here would be a later one than
    // the reference.
    EXPECT_EQ(Random::Stream("course").Bits(), first) << "the seeded source is untouched";
  }
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_TRUE(platform::IsUuid(ids[0]) && platform::IsUuid(ids[1]));
}

TEST_F(DeviceTest, UnreadableDeviceIdIsKeptAsideAndReplaced) {
  // Another data directory makes the layer read the file again.
  const fs::path other = dir / "other";
  fs::create_directories(other);
  { std::ofstream(other / "device-id") << "not a uuid\n"; }
  Settings().dataDir = other;
  const std::string id = platform::DeviceUniqueIdentifier();
  EXPECT_TRUE(platform::IsUuid(id));
  // The bad content is moved aside under a new name rather than overwritten, so it can still be
  // looked at.
  EXPECT_TRUE(fs::exists(other / "device-id.corrupt"));
  std::ifstream aside(other / "device-id.corrupt");
  std::string old;
  std::getline(aside, old);
  EXPECT_EQ(old, "not a uuid");
}

// Files are written to a temporary beside the target, which replaces it only when complete. A
// failed write must therefore leave the target as it was and take its temporary away.
TEST_F(DeviceTest, OnAFullDiskEveryWrittenFileKeepsItsOldContentAndLeavesNoTemporary) {
  const fs::path file = dir / "state.json";
  { std::ofstream(file) << "old and good"; }
  std::string error;
  {
    // The full disk lasts only for this block; the checks after it read the directory under normal
    // conditions.
    test::ScopedFullDisk full;
    EXPECT_FALSE(WriteFileAtomically(file, std::string(4096, 'x'), &error));
  }
  EXPECT_NE(error.find("state.json.tmp"), std::string::npos) << error;
  std::ifstream in(file);
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "old and good");
  // rfind with position 0 returns 0 only for names that begin with the prefix, so this also
  // catches temporaries with something appended to their name.
  for (auto& e : fs::directory_iterator(dir))
    EXPECT_NE(e.path().filename().string().rfind("state.json.tmp", 0), 0u) << e.path();

  // The device id: made for the run, nothing half-written left behind.
  const fs::path other = dir / "full";
  fs::create_directories(other);
  Settings().dataDir = other;
  std::string id;
  {
    test::ScopedFullDisk full;
    id = platform::DeviceUniqueIdentifier();
  }
  // Failing to store the id must not cost the caller a usable one.
  EXPECT_TRUE(platform::IsUuid(id));
  EXPECT_FALSE(fs::exists(other / "device-id"));
  for (auto& e : fs::directory_iterator(other))
    EXPECT_NE(e.path().filename().string().rfind("device-id.tmp", 0), 0u) << e.path();
}

TEST_F(DeviceTest, SettingsNumbersOutsideTheirRangeKeepTheDefault) {
  auto f = platform::SettingsFile::FromJson({{"huge", 1e300}, {"ok", 3.0}}, "inline");
  // 1e300 is a proper number but lies above 30, so the default is used rather than the nearest
  // bound.
  EXPECT_EQ(f.NumberInRange("huge", 2.0, 0, 30), 2.0);
  EXPECT_EQ(f.NumberInRange("ok", 2.0, 0, 30), 3.0);
  // A variable that holds no finite number counts as not set, so the file's 3.0 is used and not
  // the default 2.0.
  test::ScopedEnv nan("MD_TEST_NUMBER", "nan");
  EXPECT_EQ(f.NumberInRange("ok", "MD_TEST_NUMBER", 2.0, 0, 30), 3.0)
      << "a NaN from the environment is ignored";
  // 1e400 is too large for a double and is passed over in the same way as the NaN.
  test::ScopedEnv inf("MD_TEST_NUMBER", "1e400");
  EXPECT_EQ(f.NumberInRange("ok", "MD_TEST_NUMBER", 2.0, 0, 30), 3.0);
  // 1e300 does fit a double, so the variable takes precedence over the file and is then refused by
  // the range: the result is the default 2.0, not the file's 3.0.
  test::ScopedEnv big("MD_TEST_NUMBER", "1e300");
  EXPECT_EQ(f.NumberInRange("ok", "MD_TEST_NUMBER", 2.0, 0, 30), 2.0);
  // A settings file nested past any sane depth is refused, not parsed.
  {
    // 30000 open brackets: a parser that recurses once per level could run out of stack on this.
    std::ofstream(dir / "deep.json")
        << "{\"a\":" << std::string(30000, '[') << std::string(30000, ']') << "}";
  }
  auto deep = platform::SettingsFile::LoadPath(dir / "deep.json");
  EXPECT_FALSE(deep.ok());
  EXPECT_NE(deep.error().find("deep.json: nests deeper than"), std::string::npos) << deep.error();
  { std::ofstream(dir / "huge.json") << R"({"timeout_seconds": 1e999})"; }
  // 1e999 does not fit a double; the whole file is refused instead of the value turning into
  // infinity.
  auto huge = platform::SettingsFile::LoadPath(dir / "huge.json");
  EXPECT_FALSE(huge.ok());
  EXPECT_NE(huge.error().find("huge.json: not valid JSON"), std::string::npos) << huge.error();
}

// The request reports false at once and leaves the callback alone, so a caller must act on the
// return value and not wait for an answer.
TEST_F(DeviceTest, DesktopHasNoAdvertisingIdentifier) {
  bool called = false;
  EXPECT_FALSE(
      platform::RequestAdvertisingIdentifierAsync([&](auto&, bool, auto&) { called = true; }));
  EXPECT_FALSE(called);
  EXPECT_EQ(platform::Platform().kind, platform::PlatformKind::kDesktop);
  EXPECT_EQ(platform::Platform().packageId, "com.vastel.multidrop");
}

TEST_F(DeviceTest, ThePlatformVariableIsReadOnlyUnderTheProgramsPrefix) {
  setenv("TESTAPP_PLATFORM", "android", 1);
  // The bare name is set too. With an empty prefix it must have no effect, or an unrelated
  // variable of the user's could switch the platform.
  setenv("PLATFORM", "android", 1);
  const struct {
    const char* prefix;
    platform::PlatformKind kind;
  } cases[] = {{"", platform::PlatformKind::kDesktop},
               {"TESTAPP_", platform::PlatformKind::kAndroid}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    Settings().envPrefix = c.prefix;
    // The platform is kept once read, so a changed prefix has no effect until this call.
    platform::ReloadPlatform();
    EXPECT_EQ(platform::Platform().kind, c.kind);
  }
  // The environment and the settings outlive this test. Both are put back first and the platform
  // is read again last, so that later tests see the desktop.
  unsetenv("TESTAPP_PLATFORM");
  unsetenv("PLATFORM");
  Settings().envPrefix.clear();
  platform::ReloadPlatform();
}

TEST_F(DeviceTest, SettingsFileFaultsAreNamed) {
  { std::ofstream(dir / "bad.json") << "{\"a\": 1,"; }
  auto bad = platform::SettingsFile::LoadPath(dir / "bad.json");
  EXPECT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("bad.json"), std::string::npos) << bad.error();
  { std::ofstream(dir / "list.json") << "[1, 2]"; }
  // This file is valid JSON, but settings are looked up by key, so anything other than an object
  // at the top is an error.
  auto list = platform::SettingsFile::LoadPath(dir / "list.json");
  EXPECT_NE(list.error().find("JSON object"), std::string::npos) << list.error();
  // A file that does not exist is no fault: it loads as empty settings, and each lookup gives its
  // default.
  auto missing = platform::SettingsFile::LoadPath(dir / "none.json");
  EXPECT_TRUE(missing.ok());
  EXPECT_EQ(missing.Number("x", "", 3.5), 3.5);
  // The environment wins over the file.
  auto good = platform::SettingsFile::FromJson({{"host", "a.example"}, {"n", "text"}}, "inline");
  test::ScopedEnv env("MD_TEST_HOST", "b.example");
  EXPECT_EQ(good.Text("host", "MD_TEST_HOST"), "b.example");
  // An empty variable name means the environment is not asked, so the file's value shows through
  // although the variable is still set.
  EXPECT_EQ(good.Text("host", ""), "a.example");
  EXPECT_EQ(good.Number("n", "", 2.0), 2.0);  // a text where a number belongs: the default
}

TEST(MaskSecret, NeverShowsTheWholeKey) {
  const std::string key(86, 'k');
  const std::string masked = platform::MaskSecret(key);
  EXPECT_EQ(masked.find(key), std::string::npos);
  // The length stays visible in the masked text, which lets a reader notice a cut-off key without
  // seeing it.
  EXPECT_NE(masked.find("86"), std::string::npos);
  // A short key is the edge case: showing a few characters at its ends could already reveal all of
  // it.
  EXPECT_EQ(platform::MaskSecret("short").find("short"), std::string::npos);
}

// -- Form posts ------------------------------------------------------------------

class HttpTest : public test::ServicesTest {};

TEST_F(HttpTest, FormArrivesEncodedAndInOrder) {
  test::FormServer server;
  HttpClient http;
  // The names are not in alphabetical order, so sorting them would be noticed. The values hold the
  // characters that separate or escape form fields, two UTF-8 bytes, and nothing at all, which
  // must still arrive as a field.
  std::vector<FormField> form = {
      {"zeta", "1"}, {"alpha", "a b&c=d"}, {"mid", "\xc3\xa9/+%"}, {"empty", ""}};
  std::optional<HttpResult> got;
  http.PostForm(server.url(), form, 60, [&](const HttpResult& r) { got = r; });
  // The answer is delivered while frames run, so the test has to keep running them; got is
  // captured by reference and must outlive the post.
  ASSERT_TRUE(FramesUntilAnswered([&] { return got.has_value(); }));
  EXPECT_EQ(got->responseCode, 200);
  EXPECT_FALSE(got->networkError);
  EXPECT_FALSE(got->httpError);
  EXPECT_EQ(server.contentType(0), "application/x-www-form-urlencoded");
  const test::Form f = server.form(0);
  ASSERT_EQ(f.size(), 4u);
  for (size_t i = 0; i < form.size(); ++i) {
    EXPECT_EQ(f[i].first, form[i].name);
    EXPECT_EQ(f[i].second, form[i].value);
  }
  EXPECT_EQ(http.inFlight(), 0);
}

// Sorts the outcomes into three kinds: ok for 2xx, httpError for any other status received, and
// networkError when no status came. A 302, for instance, gives httpError without networkError.
TEST_F(HttpTest, OnlyA2xxIsASuccessAndRedirectsAreNeverFollowed) {
  struct Case {
    int status;
    bool ok;
  };
  const Case cases[] = {{200, true},  {201, true},  {204, true},  {299, true},  {300, false},
                        {301, false}, {302, false}, {303, false}, {307, false}, {308, false},
                        {399, false}, {400, false}, {500, false}};
  for (const Case c : cases) {
    SCOPED_TRACE(c.status);
    // A redirect points at another host (here another receiver): it must
    // never get the form.
    test::FormServer elsewhere;
    test::FormServer server;
    server.statuses = {c.status};
    // Set for every status, but it matters for the redirects: following one would show up as a
    // request at the other receiver.
    server.location = elsewhere.url();
    HttpClient http;
    std::optional<HttpResult> got;
    http.PostForm(server.url(), {{"a", "1"}}, 60, [&](const HttpResult& r) { got = r; });
    ASSERT_TRUE(FramesUntilAnswered([&] { return got.has_value(); }));
    EXPECT_EQ(got->responseCode, c.status);
    EXPECT_EQ(got->ok(), c.ok);
    EXPECT_EQ(got->httpError, !c.ok);
    EXPECT_FALSE(got->networkError);
    // Exactly one request also rules out a silent retry after a failure.
    EXPECT_EQ(server.requests(), 1);
    EXPECT_EQ(elsewhere.requests(), 0);
  }
  // Nobody listening: a network error without a status.
  int port;
  {
    // Opened only to obtain a port number and closed again at the end of the block, so the
    // connection below finds no listener.
    test::FormServer gone;
    port = gone.port();
  }
  HttpClient http;
  std::optional<HttpResult> got;
  http.PostForm("http://127.0.0.1:" + std::to_string(port) + "/client/access", {{"a", "1"}}, 60,
                [&](const HttpResult& r) { got = r; });
  ASSERT_TRUE(FramesUntilAnswered([&] { return got.has_value(); }));
  EXPECT_TRUE(got->networkError);
  EXPECT_EQ(got->responseCode, 0);
  EXPECT_FALSE(got->error.empty());
}

TEST_F(HttpTest, ThroughAProxyOnlyTheServersAnswerCounts) {
  // An https address goes through the proxy's tunnel (CONNECT); the proxy's
  // "200 Connection established" is not the server's answer. A plain http
  // address is forwarded to the receiver and its answer relayed back.
  using Tunnel = test::TestProxy::Tunnel;
  struct Case {
    const char* what;
    bool https;
    Tunnel tunnel;
    // The https rows leave this at 0, since none of their tunnels ever reaches the receiver.
    int status;  // the receiver's answer (plain http)
    bool ok;
  };
  const Case cases[] = {
      {"tunnel established, then closed", true, Tunnel::kEstablishAndClose, 0, false},
      {"tunnel established, then a bare 500 instead of TLS", true, Tunnel::kEstablishThenPlainError,
       0, false},
      {"tunnel refused", true, Tunnel::kRefuse, 0, false},
      {"forwarded, receiver takes it", false, Tunnel::kRefuse, 200, true},
      {"forwarded, receiver fails", false, Tunnel::kRefuse, 500, false},
      {"forwarded, receiver redirects", false, Tunnel::kRefuse, 302, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::FormServer server;
    server.statuses = {c.status};
    test::TestProxy proxy;
    proxy.tunnel = c.tunnel;
    // The proxy is set in the environment before the client is made and stays set until the answer
    // has arrived.
    test::ScopedProxyEnv env(proxy.url());
    HttpClient http;
    std::optional<HttpResult> got;
    // The https host never resolves: only the proxy could reach it.
    const std::string url = c.https ? "https://access.example.invalid/client/access" : server.url();
    http.PostForm(url, {{"a", "1"}}, 60, [&](const HttpResult& r) { got = r; });
    ASSERT_TRUE(FramesUntilAnswered([&] { return got.has_value(); }));
    // Must hold before front() is read below. Without it, an https row could also pass just
    // because the host does not resolve.
    ASSERT_FALSE(proxy.requests().empty()) << "the post went through the proxy";
    // The first request shows the route taken: CONNECT opens a tunnel for https, while plain http
    // is posted to the proxy with the full address.
    EXPECT_EQ(proxy.requests().front().rfind(c.https ? "CONNECT " : "POST http://", 0), 0u)
        << proxy.requests().front();
    EXPECT_EQ(got->ok(), c.ok) << got->error;
    if (c.https) {
      EXPECT_TRUE(got->networkError);
      // The proxy's own 200 must not leak out as the answer, even next to a network error.
      EXPECT_NE(got->responseCode, 200);
    } else {
      EXPECT_EQ(got->responseCode, c.status);
      EXPECT_EQ(server.requests(), 1);
    }
  }
}

TEST_F(HttpTest, SilentServerNeverHoldsUpFramesAndTimesOut) {
  test::FormServer server;
  server.hang = true;
  HttpClient http;
  // Ten seconds of frames while a post with a far time limit waits on its
  // worker: none of them waits for it.
  std::optional<HttpResult> held;
  http.PostForm(server.url(), {{"a", "1"}}, 120, [&](const HttpResult& r) { held = r; });
  // Waits until the server has the request, so that the frames counted next really run while the
  // post is pending.
  ASSERT_TRUE(FramesUntilAnswered([&] { return server.requests() == 1; }));
  const int64_t before = engine.frameCount();
  Frames(600);
  EXPECT_EQ(engine.frameCount() - before, 600);
  EXPECT_FALSE(held.has_value());
  // A short time limit ends a post the server never answers.
  std::optional<HttpResult> got;
  // The first post is still held, so this one also shows that a stuck request does not block those
  // started after it.
  http.PostForm(server.url(), {{"a", "1"}}, 0.3, [&](const HttpResult& r) { got = r; });
  ASSERT_TRUE(FramesUntilAnswered([&] { return got.has_value(); }));
  EXPECT_TRUE(got->networkError);
  EXPECT_EQ(got->responseCode, 0);
  EXPECT_FALSE(held.has_value());
  // Ends the server's wait before the client and the server are torn down.
  server.Release();
}

TEST_F(HttpTest, TheStatusIsTheAnswerAndABodyThatNeverEndsIsNotWaitedFor) {
  for (const int status : {200, 500}) {
    test::FormServer server;
    server.statuses = {status};
    // The status and headers arrive, but the body never finishes, so the result must be made from
    // the status alone.
    server.endlessBody = true;
    HttpClient http;
    std::optional<HttpResult> got;
    // Waited for, the body would run into the time limit: a network error.
    http.PostForm(server.url(), {{"a", "1"}}, 30, [&](const HttpResult& r) { got = r; });
    ASSERT_TRUE(FramesUntilAnswered([&] { return got.has_value(); }));
    EXPECT_FALSE(got->networkError) << got->error;
    EXPECT_EQ(got->responseCode, status);
    // False for 200 and true for 500: the endless body changes nothing in how the status is
    // judged.
    EXPECT_EQ(got->httpError, status >= 400);
    EXPECT_EQ(server.requests(), 1);
  }
}

TEST_F(HttpTest, ClientGoneBeforeCompletionRunsNothing) {
  test::FormServer server;
  server.hang = true;
  bool called = false;
  {
    // The inner block destroys the client while its post is pending. called lives outside, so a
    // late callback would still be seen.
    HttpClient http;
    http.PostForm(server.url(), {{"a", "1"}}, 120, [&](const HttpResult&) { called = true; });
    // Without this the client could be gone before the request was ever sent, and the abort of a
    // running post would go untested.
    ASSERT_TRUE(FramesUntilAnswered([&] { return server.requests() > 0; }));
  }  // aborted here without waiting for the time limit
  // Only now may the server answer; the frames after it give a stray completion its chance to run.
  server.Release();
  Frames(10);
  EXPECT_FALSE(called);
}

TEST_F(HttpTest, DrainDeliversOnTheCallingThread) {
  test::FormServer server;
  HttpClient http;
  bool called = false;
  http.PostForm(server.url(), {{"a", "1"}}, 60,
                [&](const HttpResult& r) { called = r.responseCode == 200; });
  // No frame runs between the post and the check, so the callback can only have come from inside
  // this call.
  http.Drain(120);
  EXPECT_TRUE(called);
  Frames(3);  // the queued completion does not run a second time
  EXPECT_EQ(http.inFlight(), 0);
}

// -- Main-thread timers --------------------------------------------------------------

class TimerTest : public test::ServicesTest {};

TEST_F(TimerTest, RealTimeDelaysRunInOrderOnTheFirstFrameDue) {
  std::vector<std::pair<int, int64_t>> ran;
  // Started before the shorter delay, so running in order of start instead of order due would put
  // 2 ahead of 1.
  platform::AfterRealSeconds(0.5, [&] { ran.push_back({2, engine.frameCount()}); });
  platform::AfterRealSeconds(0.1, [&] { ran.push_back({1, engine.frameCount()}); });
  // Its delay falls between the other two and within the 40 frames run, so it would have added a
  // third entry had the cancel failed.
  const platform::TimerId cancelled = platform::AfterRealSeconds(0.2, [&] {
    ran.push_back({9, 0});
  });
  platform::CancelTimer(cancelled);
  engine.SetTimeScale(0);  // real time goes on regardless
  Frames(40);
  ASSERT_EQ(ran.size(), 2u);
  EXPECT_EQ(ran[0].first, 1);
  EXPECT_EQ(ran[1].first, 2);
  EXPECT_EQ(ran[0].second, 6);   // 6/60 s
  EXPECT_EQ(ran[1].second, 30);  // 30/60 s
}

TEST_F(TimerTest, WorkSetAsideAnswersOnTheNextFrameHoweverSlowItsWorker) {
  const std::thread::id main = std::this_thread::get_id();
  std::vector<std::pair<int, int64_t>> answered;
  // Written by both workers and read here, hence atomic.
  std::atomic<bool> offMain{true};
  Frame();
  // A slow worker started first, a quick one in the same frame: each answers
  // on the frame after its start, in the order started.
  ASSERT_TRUE(platform::RunAside(
      [&] {
        offMain = offMain && std::this_thread::get_id() != main;
        // 200 ms is about twelve frames at 60 per second, so the next frame must wait for this
        // worker to answer on time.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      },
      [&] {
        answered.push_back({1, engine.frameCount()});
      }));
  platform::RunAside([&] { offMain = offMain && std::this_thread::get_id() != main; },
                     [&] {
                       answered.push_back({2, engine.frameCount()});
                     });
  // Both jobs were started in this frame, so both answers are due on the next one.
  const int64_t started = engine.frameCount();
  // Starting a job must not run its answer on the spot, even if the quick worker is already done.
  EXPECT_TRUE(answered.empty());
  Frame();
  ASSERT_EQ(answered.size(), 2u);
  // The slow job comes first although its worker finished last: the order of starting decides, not
  // the order of finishing.
  EXPECT_EQ(answered[0], std::make_pair(1, started + 1));
  EXPECT_EQ(answered[1], std::make_pair(2, started + 1));
  EXPECT_TRUE(offMain);
  Frames(3);
  EXPECT_EQ(answered.size(), 2u) << "each answer runs once";
}

}  // namespace
}  // namespace md
