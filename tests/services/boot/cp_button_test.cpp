// The cross-promotion button: the weighted draw, the clean-up of a broken
// list, the clip stopping and drawing again with the application's focus,
// the tap opening the store page through the system opener (never through a
// shell, never for another scheme), and the shipped list.
#include "services/boot/cp_button.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "engine/core/random.h"
#include "engine/platform/url_opener.h"
#include "engine/render/video_clip.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "engine/ui/video_player.h"
#include "services/ads/audio_ads_manager.h"
#include "services/sdk/audio_ads.h"
#include "support/services_fixture.h"

namespace md {
namespace {

namespace fs = std::filesystem;
using Vastel::CPButton;
using Vastel::CPVideoList;
using Vastel::VideoAndUrl;

class CPButtonTest : public test::ServicesTest {
 protected:
  VideoClip* tower = nullptr;
  VideoClip* jelly = nullptr;
  VideoClip* paint = nullptr;

  void SetUp() override {
    test::ServicesTest::SetUp();
    Random::Seed(11);
    std::string err;
    tower = VideoClipLibrary::Get().Load("assets/crosspromo/tower_tumble.png", 10, &err);
    jelly = VideoClipLibrary::Get().Load("assets/crosspromo/jelly_hop.png", 10, &err);
    paint = VideoClipLibrary::Get().Load("assets/crosspromo/paint_roll.png", 8, &err);
    ASSERT_TRUE(tower && jelly && paint) << err;
  }
  void TearDown() override {
    ClearScene();
    test::ServicesTest::TearDown();
  }

  static VideoAndUrl Entry(
      const std::string& name, VideoClip* clip, float weight,
      const std::string& url = "https://play.example.com/store/apps/details?id=") {
    VideoAndUrl e;
    e.name = name;
    e.videoClip = clip;
    e.weight = weight;
    e.androidUrl = url.empty() || url.back() != '=' ? url : url + name;
    e.iosUrl = "https://apps.example.com/app/" + name;
    return e;
  }

  // The button as the scene builds it: image, button, player and CPButton
  // on one object, woken with `entries`.
  CPButton* Make(std::vector<VideoAndUrl> entries) {
    Object* o = engine.CreateObject("CPButton");
    o->SetActive(false);
    o->AddComponent<Image>();
    o->AddComponent<Button>();
    o->AddComponent<VideoPlayer>();
    auto* cp = o->AddComponent<CPButton>();
    cp->_videoList = std::make_shared<CPVideoList>();
    cp->_videoList->list = std::move(entries);
    o->SetActive(true);
    return cp;
  }
  static VideoPlayer& Player(CPButton* cp) {
    return *cp->gameObject()->GetComponent<VideoPlayer>();
  }

  // How often each clip is drawn over `n` appearances of the button.
  std::map<VideoClip*, int> Draws(CPButton* cp, int n) {
    std::map<VideoClip*, int> seen;
    for (int i = 0; i < n; ++i) {
      cp->gameObject()->SetActive(false);
      cp->gameObject()->SetActive(true);
      ++seen[Player(cp).clip()];
    }
    return seen;
  }
};

TEST_F(CPButtonTest, WeightsThreeAndOneDrawThreeToOne) {
  CPButton* cp = Make({Entry("light", jelly, 1), Entry("heavy", tower, 3)});
  const int n = 8000;
  auto seen = Draws(cp, n);
  EXPECT_NEAR(double(seen[tower]) / n, 0.75, 0.02);
  EXPECT_EQ(seen[tower] + seen[jelly], n);
  // The heavier entry sorts first; the store link follows the clip on screen.
  EXPECT_EQ((*cp->_videoList)[0].name, "heavy");
  EXPECT_EQ((*cp->_videoList)[cp->_mediaIndex].videoClip, Player(cp).clip());
}

TEST_F(CPButtonTest, WeightZeroIsNeverDrawn) {
  CPButton* cp = Make({Entry("never", paint, 0), Entry("a", tower, 1), Entry("b", jelly, 0.5f)});
  auto seen = Draws(cp, 3000);
  EXPECT_EQ(seen[paint], 0);
  EXPECT_GT(seen[tower], 0);
  EXPECT_GT(seen[jelly], 0);
}

TEST_F(CPButtonTest, EveryEntryBrokenWarnsEachThenTheButtonGoes) {
  test::LogCapture log;
  CPButton* cp = Make({Entry("NoVideo", nullptr, 1), Entry("NoLink", tower, 1, ""),
                       Entry("Neither", nullptr, 2, "")});
  const std::weak_ptr<void> object = cp->gameObject()->life();
  // Walked from the last entry to the first, then the error.
  std::vector<std::string> lines;
  for (const auto& l : log.lines()) {
    if (l.rfind("Removing", 0) == 0 || l.rfind("No CP", 0) == 0) lines.push_back(l);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Removing Neither because it does not contain store url or video",
                       "Removing NoLink because it does not contain store url or video",
                       "Removing NoVideo because it does not contain store url or video",
                       "No CP video and url found!"}));
  EXPECT_FALSE(Player(cp).isPlaying());
  Frame();
  EXPECT_TRUE(object.expired());
}

TEST_F(CPButtonTest, OnlyTheBrokenEntriesAreDropped) {
  test::LogCapture log;
  CPButton* cp = Make({Entry("NoVideo", nullptr, 5), Entry("Good", tower, 1)});
  EXPECT_EQ(log.count("Removing NoVideo because it does not contain store url or video"), 1);
  EXPECT_EQ(log.count("No CP video and url found!"), 0);
  ASSERT_EQ(cp->_videoList->count(), 1);
  EXPECT_THROW((*cp->_videoList)[1], std::out_of_range);
  EXPECT_TRUE(Player(cp).isPlaying());
  EXPECT_EQ(Player(cp).clip(), tower);
}

TEST_F(CPButtonTest, LosingFocusStopsTheClipAndRegainingDrawsAgain) {
  CPButton* cp = Make({Entry("a", tower, 1), Entry("b", jelly, 1)});
  VideoPlayer& vp = Player(cp);
  RunFor(0.35);
  ASSERT_TRUE(vp.isPlaying());
  const int frameAtBlur = vp.frame();
  EXPECT_GT(frameAtBlur, 0);

  engine.SetApplicationFocus(false);
  EXPECT_FALSE(vp.isPlaying());
  RunFor(1);
  EXPECT_EQ(vp.frame(), frameAtBlur);  // nothing moves while away

  engine.SetApplicationFocus(true);
  EXPECT_TRUE(vp.isPlaying());
  EXPECT_EQ(vp.frame(), 0);  // a fresh draw, from its first frame
  RunFor(0.35);
  EXPECT_GT(vp.frame(), 0);

  // Every return draws anew: both clips come up over a few returns.
  std::map<VideoClip*, int> seen;
  for (int i = 0; i < 20; ++i) {
    engine.SetApplicationFocus(false);
    engine.SetApplicationFocus(true);
    ++seen[vp.clip()];
  }
  EXPECT_GT(seen[tower], 0);
  EXPECT_GT(seen[jelly], 0);

  // A hidden button does not start playing when the focus comes back.
  cp->gameObject()->SetActive(false);
  engine.SetApplicationFocus(false);
  engine.SetApplicationFocus(true);
  EXPECT_FALSE(vp.isPlaying());
}

TEST_F(CPButtonTest, PauseReachesTheAudioAdSdk) {
  sdk::SetAudioAds(sdk::MakeLocalAudioAds({0.1, 1.0, 0.5, 1.0}));
  engine.CreateObject("AudioAds")->AddComponent<AudioAdsManager>();
  Frame();
  engine.SetApplicationPaused(true);
  EXPECT_TRUE(sdk::LocalAudioAdsCounts().paused);
  engine.SetApplicationPaused(false);
  EXPECT_FALSE(sdk::LocalAudioAdsCounts().paused);
  ClearScene();
  sdk::SetAudioAds(nullptr);
}

TEST_F(CPButtonTest, LinksTheOpenerWouldRefuseAreDroppedWhenTheButtonWakes) {
  // Dropped with a warning at wake rather than refused at the tap: the clip
  // of a link that cannot open is never shown.
  for (const std::string url :
       {"javascript:alert(1)", "JavaScript:alert(1)", "file:///etc/passwd",
        "market://details?id=com.vastel.towertumble", "intent://details#Intent;scheme=market;end",
        "https://play.example.com/a b"}) {
    SCOPED_TRACE(url);
    test::LogCapture log;
    CPButton* cp = Make({Entry("Odd", tower, 5, url), Entry("Good", jelly, 1)});
    EXPECT_TRUE(log.contains("Removing Odd because its store url '" + url +
                             "' is not an http or https address"));
    ASSERT_EQ(cp->_videoList->count(), 1);
    EXPECT_EQ((*cp->_videoList)[0].name, "Good");
    EXPECT_EQ(Player(cp).clip(), jelly);
    cp->gameObject()->GetComponent<Button>()->Click();
    EXPECT_FALSE(log.contains("open url: refused"));
    EXPECT_TRUE(log.contains("open url (headless, not opened): https://play.example.com/"));
    Destroy(cp->gameObject());
    Frame();
  }
  // Only such links: nothing is left, and the button goes.
  test::LogCapture log;
  CPButton* cp = Make({Entry("Script", tower, 1, "javascript:alert(1)")});
  const std::weak_ptr<void> object = cp->gameObject()->life();
  EXPECT_EQ(log.count("No CP video and url found!"), 1);
  Frame();
  EXPECT_TRUE(object.expired());
}

TEST_F(CPButtonTest, WhenEveryWeightIsZeroNothingCanBeDrawnAndTheButtonGoes) {
  test::LogCapture log;
  CPButton* cp = Make({Entry("a", tower, 0), Entry("b", jelly, 0)});
  const std::weak_ptr<void> object = cp->gameObject()->life();
  EXPECT_TRUE(log.contains("every entry has weight 0, so none can be drawn"));
  EXPECT_FALSE(Player(cp).isPlaying());
  Frame();
  EXPECT_TRUE(object.expired());
}

TEST_F(CPButtonTest, LongNamesAndLinksAreCutInTheLog) {
  // A 10 MB link and a 1 MB name: each log line stays short, and still
  // names the start of what it is about.
  const std::string name = "Long" + std::string(1 << 20, 'n');
  const std::string good = "https://play.example.com/" + std::string(10 << 20, 'p');
  const std::string bad = "javascript:" + std::string(10 << 20, 'j');
  test::LogCapture log;
  CPButton* cp = Make({Entry(name, tower, 1, good), Entry(name, jelly, 1, bad)});
  cp->gameObject()->GetComponent<Button>()->Click();
  const std::vector<std::string> lines = log.lines();
  ASSERT_FALSE(lines.empty());
  for (const std::string& l : lines) EXPECT_LT(l.size(), 1000u) << l.substr(0, 200);
  EXPECT_TRUE(log.contains("Removing Longnnn"));
  EXPECT_TRUE(log.contains("open url (headless, not opened): https://play.example.com/ppp"));
}

TEST_F(CPButtonTest, TapStartsTheSystemOpenerWithTheLinkAndNoShell) {
  // A stand-in opener first on the PATH records what it was given.
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  const fs::path got = dir / "opened.txt";
  {
    std::ofstream s(bin / "xdg-open");
    s << "#!/bin/sh\nprintf '%s' \"$1\" > '" << got.string() << "'\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  test::ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");
  // Through a shell, the part after ';' would create the file.
  const fs::path marker = dir / "pwned";
  const std::string url =
      "https://play.example.com/store?id=1;touch${IFS}" + marker.string() + "&x=$(id)";
  CPButton* cp = Make({Entry("Shell", tower, 1, url)});
  Settings().headless = false;
  cp->gameObject()->GetComponent<Button>()->Click();
  Settings().headless = true;
  // The opener is another process: wait for what it wrote (the limit only
  // catches a hang).
  std::string opened;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (opened.empty() && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ifstream in(got);
    std::getline(in, opened);
  }
  EXPECT_EQ(opened, url);
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(CPButtonTest, ShippedListIsWholeAndLinksToWebStores) {
  std::string err;
  auto shipped = CPVideoList::Load(CPVideoList::kResourceName, &err);
  ASSERT_TRUE(shipped) << err;
  ASSERT_GE(shipped->count(), 2);
  for (const VideoAndUrl& e : shipped->list) {
    SCOPED_TRACE(e.name);
    ASSERT_NE(e.videoClip, nullptr);
    EXPECT_GT(e.videoClip->frameCount(), 1);
    EXPECT_GT(e.weight, 0);
    EXPECT_TRUE(platform::IsOpenableUrl(e.androidUrl));
    EXPECT_TRUE(platform::IsOpenableUrl(e.iosUrl));
  }
}

TEST_F(CPButtonTest, BadListFilesAndFieldsAreNamed) {
  const fs::path cfg = dir / "config";
  fs::create_directories(cfg);
  Settings().assetRoot = dir;
  std::ofstream(cfg / "NoList.json") << R"({"entries": []})";
  std::ofstream(cfg / "Broken.json") << R"({"list": [)";
  std::string err;
  EXPECT_FALSE(CPVideoList::Load("Missing", &err));
  EXPECT_NE(err.find("Missing.json: no such file"), std::string::npos) << err;
  EXPECT_FALSE(CPVideoList::Load("NoList", &err));
  EXPECT_NE(err.find("NoList.json: expected an object with a \"list\" array"), std::string::npos)
      << err;
  EXPECT_FALSE(CPVideoList::Load("Broken", &err));
  EXPECT_NE(err.find("not valid JSON"), std::string::npos) << err;

  // Fields of the wrong kind keep their defaults, each reported by entry.
  test::LogCapture log;
  auto list = CPVideoList::FromJson(nlohmann::json::parse(R"({"list": [
      7,
      {"name": "Neg", "weight": -2, "androidUrl": 5,
       "videoClip": {"file": "assets/crosspromo/none.png"}}]})"),
                                    "List.json", &err);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ((*list)[0].weight, 1.f);
  EXPECT_TRUE((*list)[0].androidUrl.empty());
  EXPECT_EQ((*list)[0].videoClip, nullptr);
  EXPECT_TRUE(log.contains("List.json: list[0]: not an object; skipped"));
  EXPECT_TRUE(
      log.contains("List.json: list[1] (Neg): \"weight\" must be a number from 0 to 1000000"));
  EXPECT_TRUE(log.contains("List.json: list[1] (Neg): \"androidUrl\" must be a text"));
  EXPECT_TRUE(log.contains("List.json: list[1] (Neg): video clip: ") &&
              log.contains("none.png: no such file"));
  // With the button, no list at all is the error of an empty one.
  test::LogCapture log2;
  Object* o = engine.CreateObject("CPButton");
  o->SetActive(false);
  o->AddComponent<VideoPlayer>();
  o->AddComponent<CPButton>();
  o->SetActive(true);
  EXPECT_TRUE(log2.contains("cross-promotion list: ") &&
              log2.contains("VideoList.json: no such file"));
  EXPECT_EQ(log2.count("No CP video and url found!"), 1);
  Settings().assetRoot = MD_SOURCE_DIR;
}

}  // namespace
}  // namespace md
