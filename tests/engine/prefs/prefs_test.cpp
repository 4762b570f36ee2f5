// The preference store: round trip, a corrupt file kept aside, atomic saves.
#include "engine/prefs/prefs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/full_disk.h"
#include "support/services_fixture.h"

namespace md {
namespace {

namespace fs = std::filesystem;

class PrefsTest : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    std::string name = "md_prefs_";
    name += ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
  }
  // The names of the temporary files beside prefs.json.
  std::vector<std::string> Temporaries() {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("prefs.json.tmp", 0) == 0) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string Read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

TEST_F(PrefsTest, FreshInstallReadsDefaultsAndValuesSurviveASave) {
  PreferenceStore s;
  ASSERT_TRUE(s.Open(dir));
  EXPECT_EQ(s.GetInt("BallStageLevel", 0), 0);
  EXPECT_EQ(s.GetString("PREF_LAST_ACCESS_DATE", "new"), "new");
  EXPECT_FALSE(s.HasKey("PREF_REFERRER"));
  s.SetInt("BallStageLevel", 7);
  // The lowest int has no positive counterpart, so code that handled the sign and the digits
  // separately could overflow on it.
  s.SetInt("Min", INT32_MIN);
  s.SetString("PREF_IDCU", "0123456789abcdef0123456789abcdef");
  ASSERT_TRUE(s.Save());

  PreferenceStore t;
  ASSERT_TRUE(t.Open(dir));
  EXPECT_EQ(t.GetInt("BallStageLevel"), 7);
  EXPECT_EQ(t.GetInt("Min"), INT32_MIN);
  EXPECT_EQ(t.GetString("PREF_IDCU"), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(t.GetInt("PREF_IDCU", -1), -1) << "a text read as an integer gives the default";
  t.DeleteAll();
  EXPECT_FALSE(t.HasKey("BallStageLevel"));
}

// New keys take entries the store made ahead; more new keys than it keeps
// ready, long keys, keys changing type and keys deleted and set again must
// all come back from the file as they were set.
TEST_F(PrefsTest, ManyNewKeysBetweenSavesAllSurviveTheRoundTrip) {
  PreferenceStore s;
  ASSERT_TRUE(s.Open(dir));
  const std::string longKey(90, 'k');
  for (int i = 0; i < 40; ++i) s.SetInt("Key" + std::to_string(i), i * 3);
  s.SetString(longKey, "long");
  // Key5 held the integer 15 until here; the text has to replace it, not stand beside it.
  s.SetString("Key5", "now a text");
  s.DeleteKey("Key7");
  s.SetInt("Key7", -7);
  s.DeleteKey("Key8");
  ASSERT_TRUE(s.Save());
  // These twenty arrive after a save, so the second file must hold the earlier keys as well as the
  // new ones.
  for (int i = 40; i < 60; ++i) s.SetInt("Key" + std::to_string(i), i * 3);
  ASSERT_TRUE(s.Save());

  PreferenceStore t;
  ASSERT_TRUE(t.Open(dir));
  // Keys 0 to 59 without Key8 make 59, and the long key makes 60. Key5 and Key7 were set twice but
  // count once.
  EXPECT_EQ(t.size(), 60u) << "59 counted keys (one deleted) and the long one";
  for (int i = 0; i < 60; ++i) {
    if (i == 5 || i == 7 || i == 8) continue;
    // The stored values run from 0 to 177, so a default of -1 cannot pass for one of them; a
    // default of 0 would hide the loss of Key0.
    EXPECT_EQ(t.GetInt("Key" + std::to_string(i), -1), i * 3) << "Key" << i;
  }
  EXPECT_EQ(t.GetString("Key5"), "now a text");
  EXPECT_EQ(t.GetInt("Key7"), -7);
  EXPECT_FALSE(t.HasKey("Key8"));
  EXPECT_EQ(t.GetString(longKey), "long");
}

TEST_F(PrefsTest, AFileThatIsNotJsonIsKeptAsideAndTheStoreStartsEmpty) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // An object cut short, valid JSON whose top level is an array, an empty file, and brackets
  // nested 100000 deep, which could exhaust the stack of a parser that recurses once per level.
  const std::string broken[] = {"{\"BallStageLevel\": 3", "[1,2,3]", "", deep};
  for (const std::string& text : broken) {
    // Every case starts from an empty folder, so its copy gets the number 1.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The unnamed stream closes at the end of this statement, so the text is on disk before Open
    // reads it.
    std::ofstream(dir / "prefs.json") << text;
    PreferenceStore s;
    EXPECT_FALSE(s.Open(dir)) << text.substr(0, 20);
    EXPECT_EQ(s.size(), 0u);
    EXPECT_FALSE(fs::exists(dir / "prefs.json"));
    ASSERT_TRUE(fs::exists(dir / "prefs.json.corrupt-1")) << text.substr(0, 20);
    EXPECT_EQ(Read(dir / "prefs.json.corrupt-1"), text) << "the broken file is kept as it was";
    // Once the broken file is moved aside, the store can save again, unlike after a file it could
    // not read.
    s.SetInt("CoinCount", 5);
    ASSERT_TRUE(s.Save());
    PreferenceStore t;
    EXPECT_TRUE(t.Open(dir));
    EXPECT_EQ(t.GetInt("CoinCount"), 5);
  }
}

TEST_F(PrefsTest, AnOddValueReadsAsAbsentAndEveryOtherKeyIsKept) {
  // Two of the big numbers lie beyond a signed 64-bit integer: 9223372036854775808 is 2^63 and
  // 18446744073709551615 is 2^64 - 1. Cut to 32 bits, the latter would read as -1 and 99999999999
  // as 1215752191, so a range check is needed before narrowing.
  const std::string text =
      R"({"BallStageLevel": 12, "CoinCount": 1.5, "Skin1": 1, "IsOnAudio": true,
      "BallBestScore": 99999999999, "BallTotalScore": 9223372036854775808, "BallPlayerRank": 18446744073709551615,
      "SkinNumber": "2", "FirstFail": null, "PREF_IDCU": "0123456789abcdef0123456789abcdef", "Min": -2147483648,
      "Nested": {"a": [1]}})";
  std::ofstream(dir / "prefs.json") << text;
  PreferenceStore s;
  EXPECT_TRUE(s.Open(dir));
  EXPECT_EQ(s.GetInt("BallStageLevel"), 12);
  EXPECT_EQ(s.GetInt("Skin1"), 1);
  EXPECT_EQ(s.GetInt("Min"), INT32_MIN);
  EXPECT_EQ(s.GetString("PREF_IDCU"), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(s.GetString("SkinNumber"), "2");
  for (const char* odd : {"CoinCount", "IsOnAudio", "BallBestScore", "BallTotalScore",
                          "BallPlayerRank", "FirstFail", "Nested"}) {
    EXPECT_FALSE(s.HasKey(odd)) << odd;
    EXPECT_EQ(s.GetInt(odd, -7), -7)
        << odd << " reads as its default (no wrap to a negative number)";
  }
  EXPECT_EQ(Read(dir / "prefs.json"), text) << "the file stays until the next save";
  ASSERT_TRUE(fs::exists(dir / "prefs.json.corrupt-1"));
  EXPECT_EQ(Read(dir / "prefs.json.corrupt-1"), text)
      << "the original is copied aside for inspection";
  EXPECT_FALSE(fs::exists(dir / "prefs.json.corrupt-2")) << "once";
  // The save writes only the keys the store kept, so the next Open finds nothing odd and makes no
  // second copy.
  ASSERT_TRUE(s.Save());
  PreferenceStore t;
  EXPECT_TRUE(t.Open(dir));
  EXPECT_EQ(t.GetInt("BallStageLevel"), 12);
  EXPECT_FALSE(fs::exists(dir / "prefs.json.corrupt-2")) << "a clean file is not copied again";
}

// A store opened with the program's keys checks each one's kind and range:
// what does not fit reads as absent with a warning naming the key, the other
// keys are kept, and the original is copied aside before anything is saved
// over it. Keys written twice are named too.
TEST_F(PrefsTest, KnownKeysOfTheWrongKindOrRangeReadAsAbsentAndTheOriginalIsKept) {
  static constexpr PrefKey kKeys[] = {
      {"BallStageLevel", PrefKey::kInt},
      {"CoinCount", PrefKey::kInt, 0},
      {"PREF_IDCU", PrefKey::kText, 0, 64},
  };
  const std::string longId(100000, 'a');
  struct Case {
    std::string text;
    int level;        // BallStageLevel read with default -1
    int coins;        // CoinCount read with default -1
    std::string log;  // a warning that names the fault
    bool copied;      // the original kept as prefs.json.corrupt-1
  } cases[] = {
      {R"({"BallStageLevel": "5", "CoinCount": 30})", -1, 30,
       R"("BallStageLevel" holds "5", a text where a 32-bit integer belongs; it reads as absent)",
       true},
      {R"({"BallStageLevel": 30, "BallStageLevel": "x", "CoinCount": 30})", -1, 30,
       R"("BallStageLevel" is written 2 times, with values of different kinds; it reads as absent)",
       true},
      {R"({"BallStageLevel": "x", "BallStageLevel": 30, "CoinCount": 30})", -1, 30,
       R"("BallStageLevel" is written 2 times, with values of different kinds)", true},
      {R"({"BallStageLevel": 30, "BallStageLevel": 31, "CoinCount": 30})", 31, 30,
       R"("BallStageLevel" is written 2 times; the last value, 31, is used)", true},
      {R"({"BallStageLevel": 3, "CoinCount": 1, "PREF_IDCU": "00000000000000000000000000000000",
          "PREF_IDCU": ")" +
           longId.substr(0, 32) + "\"}",
       3, 1, R"("PREF_IDCU" is written 2 times; the last value, a text, is used)", true},
      {R"({"BallStageLevel": 3, "CoinCount": -5})", 3, -1,
       R"("CoinCount" holds -5, below its least value 0; it reads as absent)", true},
      {R"({"BallStageLevel": 3, "CoinCount": 0, "PREF_IDCU": 12345})", 3, 0,
       R"("PREF_IDCU" holds 12345, an integer where a text belongs)", true},
      {R"({"BallStageLevel": 3, "CoinCount": 0, "PREF_IDCU": ")" + longId + "\"}", 3, 0,
       R"("PREF_IDCU" holds a text of 100000 bytes, more than the 64 it may have)", true},
      {R"({"BallStageLevel": 3, "CoinCount": 7, "PREF_IDCU": "0123456789abcdef0123456789abcdef"})",
       3, 7, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 70));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "prefs.json") << c.text;
    test::LogCapture log;
    PreferenceStore s;
    EXPECT_TRUE(s.Open(dir, kKeys)) << "the rest of the file is read";
    EXPECT_EQ(s.GetInt("BallStageLevel", -1), c.level);
    EXPECT_EQ(s.GetInt("CoinCount", -1), c.coins);
    if (c.log.empty()) {
      EXPECT_EQ(log.lines(), std::vector<std::string>{});
    } else {
      EXPECT_TRUE(log.contains("preferences: " + c.log)) << log.lines().size() << " lines";
    }
    EXPECT_FALSE(log.contains(longId.substr(0, 20))) << "an identifier is never logged";
    EXPECT_EQ(fs::exists(dir / "prefs.json.corrupt-1"), c.copied);
    if (c.copied) {
      EXPECT_EQ(Read(dir / "prefs.json.corrupt-1"), c.text);
    }
    ASSERT_TRUE(s.Save());
    PreferenceStore t;
    EXPECT_TRUE(t.Open(dir, kKeys));
    EXPECT_EQ(t.GetInt("BallStageLevel", -1), c.level) << "the save holds what was read";
    EXPECT_EQ(t.GetInt("CoinCount", -1), c.coins);
    EXPECT_FALSE(fs::exists(dir / "prefs.json.corrupt-2")) << "the saved file is clean";
  }
}

// Keys the program does not know: the first few, up to a count and a size,
// are kept as they are (a later version's keys survive); the rest read as
// absent, with one warning, so a store padded with junk is not carried
// from save to save. Opened without the program's keys, the store keeps
// every key.
TEST_F(PrefsTest, OnlyAFewKeysTheProgramDoesNotKnowAreKept) {
  static constexpr PrefKey kKeys[] = {{"BallStageLevel", PrefKey::kInt}};
  std::string text = R"({"BallStageLevel": 9)";
  for (int i = 0; i < 100; ++i)
    text += ",\"Other" + std::to_string(1000 + i) + "\": " + std::to_string(i);
  text += ",\"Big\": \"" + std::string(20000, 'x') + "\"}";
  std::ofstream(dir / "prefs.json") << text;
  {
    test::LogCapture log;
    PreferenceStore s;
    ASSERT_TRUE(s.Open(dir, kKeys));
    EXPECT_EQ(s.GetInt("BallStageLevel"), 9);
    EXPECT_EQ(s.size(), 1 + PreferenceStore::kOtherKeysKept);
    EXPECT_EQ(s.GetInt("Other1000", -1), 0) << "the first ones written are kept";
    EXPECT_EQ(s.GetInt("Other1031", -1), 31);
    EXPECT_FALSE(s.HasKey("Other1032"));
    EXPECT_FALSE(s.HasKey("Big"));
    EXPECT_TRUE(
        log.contains("preferences: 69 keys this program does not know are left out (\"Other1032\", "
                     "\"Other1033\", \"Other1034\", ...): only the first 32 such keys"))
        << (log.lines().empty() ? "" : log.lines()[0]);
    EXPECT_EQ(Read(dir / "prefs.json.corrupt-1"), text);
    ASSERT_TRUE(s.Save());
  }
  EXPECT_LT(fs::file_size(dir / "prefs.json"), 2000u);
  PreferenceStore t;
  ASSERT_TRUE(t.Open(dir, kKeys));
  EXPECT_EQ(t.size(), 1 + PreferenceStore::kOtherKeysKept);
  EXPECT_FALSE(fs::exists(dir / "prefs.json.corrupt-2"));

  std::ofstream(dir / "prefs.json") << text;
  PreferenceStore all;
  ASSERT_TRUE(all.Open(dir));
  EXPECT_EQ(all.size(), 102u);
}

TEST_F(PrefsTest, OnlyTheLastFewDamagedCopiesAreKept) {
  for (int n = 1; n <= 7; ++n)
    std::ofstream(dir / ("prefs.json.corrupt-" + std::to_string(n))) << n;
  std::ofstream(dir / "prefs.json") << "{broken";
  PreferenceStore s;
  EXPECT_FALSE(s.Open(dir));
  int kept = 0;
  // Searching backwards from position 0 can match only at the start of the name, so this is a
  // prefix test that adds 1 or 0.
  for (auto& e : fs::directory_iterator(dir))
    kept += e.path().filename().string().rfind("prefs.json.corrupt-", 0) == 0;
  // Copies 1 to 7 and the new number 8 make eight; the three lowest go and 4 to 8 stay.
  EXPECT_EQ(kept, 5);
  EXPECT_EQ(Read(dir / "prefs.json.corrupt-8"), "{broken")
      << "the newest copy is the file just read";
  EXPECT_TRUE(fs::exists(dir / "prefs.json.corrupt-4"));
  EXPECT_FALSE(fs::exists(dir / "prefs.json.corrupt-3"));
}

TEST_F(PrefsTest, AFileThatCannotBeReadStaysInPlaceAndIsNeverSavedOver) {
  // An I/O error on reading: a folder where the file should be reads with
  // an error on every user, also root.
  fs::create_directories(dir / "prefs.json");
  {
    PreferenceStore s;
    EXPECT_FALSE(s.Open(dir));
    EXPECT_TRUE(s.unreadable());
    EXPECT_TRUE(fs::is_directory(dir / "prefs.json")) << "kept where it is";
    EXPECT_FALSE(fs::exists(dir / "prefs.json.corrupt-1")) << "unreadable is not corrupt";
    s.SetInt("CoinCount", 1);
    EXPECT_FALSE(s.Save());
    EXPECT_EQ(Temporaries(), std::vector<std::string>{});
  }
  fs::remove_all(dir / "prefs.json");
  // No permission to read (root reads anyway, so this half runs for others).
  if (::geteuid() != 0) {
    const std::string text = R"({"BallStageLevel": 40, "CoinCount": 900})";
    std::ofstream(dir / "prefs.json") << text;
    fs::permissions(dir / "prefs.json", fs::perms::none);
    PreferenceStore s;
    EXPECT_FALSE(s.Open(dir));
    s.SetInt("CoinCount", 1);
    EXPECT_FALSE(s.Save()) << "never write over a save the game could not read";
    fs::permissions(dir / "prefs.json", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Read(dir / "prefs.json"), text);
    EXPECT_FALSE(fs::exists(dir / "prefs.json.corrupt-1"));
  }
}

TEST_F(PrefsTest, ASaveDoesNotFollowALinkPlantedAtItsTemporaryName) {
  const fs::path victim = dir / "victim.txt";
  std::ofstream(victim) << "not yours";
  fs::create_symlink(victim, dir / "prefs.json.tmp");
  PreferenceStore s;
  ASSERT_TRUE(s.Open(dir));
  s.SetInt("CoinCount", 3);
  ASSERT_TRUE(s.Save());
  EXPECT_EQ(Read(victim), "not yours");
  EXPECT_FALSE(fs::is_symlink(dir / "prefs.json"));
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});
  PreferenceStore t;
  ASSERT_TRUE(t.Open(dir));
  EXPECT_EQ(t.GetInt("CoinCount"), 3);
}

// Whatever a crash or a hand left at temporary names, saving goes on: each
// write makes its own temporary name; leftover files and links are removed
// (never what a link points to), folders are passed by.
TEST_F(PrefsTest, NothingLeftAtATemporaryNameStopsASave) {
  const fs::path victim = dir / "victim.txt";
  std::ofstream(victim) << "not yours";
  fs::create_directories(dir / "prefs.json.tmp" / "inside");
  fs::create_directories(dir / "prefs.json.tmp-folder");
  std::ofstream(dir / "prefs.json.tmp-1234-0-99") << "{\"half\": ";
  fs::create_symlink(victim, dir / "prefs.json.tmp-link");
  for (int run = 0; run < 3; ++run) {
    PreferenceStore s;
    ASSERT_TRUE(s.Open(dir));
    s.SetInt("CoinCount", 10 + run);
    ASSERT_TRUE(s.Save()) << "run " << run;
    PreferenceStore t;
    ASSERT_TRUE(t.Open(dir));
    EXPECT_EQ(t.GetInt("CoinCount"), 10 + run);
  }
  EXPECT_EQ(Read(victim), "not yours");
  EXPECT_EQ(Temporaries(), (std::vector<std::string>{"prefs.json.tmp", "prefs.json.tmp-folder"}))
      << "the leftover file and link are gone, the folders stay, no new temporary is left";
  EXPECT_TRUE(fs::exists(dir / "prefs.json.tmp" / "inside"));
}

TEST_F(PrefsTest, AFailedSaveLeavesThePreviousFileIntact) {
  PreferenceStore s;
  ASSERT_TRUE(s.Open(dir));
  s.SetInt("CoinCount", 10);
  ASSERT_TRUE(s.Save());
  const std::string before = Read(dir / "prefs.json");

  // The temporary file cannot be written whole: the disk is full.
  s.SetInt("CoinCount", 20);
  {
    test::ScopedFullDisk full;
    EXPECT_FALSE(s.Save());
  }
  EXPECT_EQ(Read(dir / "prefs.json"), before);
  EXPECT_EQ(Temporaries(), std::vector<std::string>{}) << "none left behind";

  // The rename cannot happen: the folder is read-only (root ignores modes,
  // so this half only runs for other users).
  if (::geteuid() != 0) {
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(s.Save());
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(Read(dir / "prefs.json"), before);
  }
  EXPECT_TRUE(s.Save());
  PreferenceStore t;
  t.Open(dir);
  EXPECT_EQ(t.GetInt("CoinCount"), 20);
}

}  // namespace
}  // namespace md
