// The preference store: round trip, a corrupt file kept aside, atomic saves.
#include "engine/prefs/prefs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace md {
namespace {

namespace fs = std::filesystem;

// Each test works in an empty folder of its own. It opens one store, sets keys and saves, then
// opens a second store on the same folder, so whatever the second one returns can only have come
// from the file. Damage is staged by writing prefs.json by hand, or by putting a folder, a link or
// a missing permission in the way. The checks then compare the results of Open and Save with the
// files left in the folder.
class PrefsTest : public ::testing::Test {
 protected:
  fs::path dir;
  // The test name and process id keep tests that run at the same time in separate processes out of
  // each other's folders. A leftover folder with the same name is removed first.
  void SetUp() override {
    std::string name = "md_prefs_";
    name += ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    // An ordinary user cannot delete entries of a read-only folder, so the owner's rights come
    // back before the cleanup, in case a test stopped while it had taken them away.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
  }
  // A file that cannot be opened reads as an empty string, just like an empty file, so where that
  // matters the test also checks that the file exists.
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
    // With a changed value waiting, the refused save below cannot be put down to having nothing to
    // write.
    s.SetInt("CoinCount", 1);
    EXPECT_FALSE(s.Save());
    EXPECT_FALSE(fs::exists(dir / "prefs.json.tmp"));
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
    // Read needs the permission back; without it the comparison would see an empty string.
    fs::permissions(dir / "prefs.json", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Read(dir / "prefs.json"), text);
    EXPECT_FALSE(fs::exists(dir / "prefs.json.corrupt-1"));
  }
}

TEST_F(PrefsTest, ASaveDoesNotFollowALinkPlantedAtItsTemporaryName) {
  const fs::path victim = dir / "victim.txt";
  std::ofstream(victim) << "not yours";
  // Opening the temporary name for plain writing would follow this link and overwrite the victim.
  fs::create_symlink(victim, dir / "prefs.json.tmp");
  PreferenceStore s;
  ASSERT_TRUE(s.Open(dir));
  s.SetInt("CoinCount", 3);
  ASSERT_TRUE(s.Save());
  EXPECT_EQ(Read(victim), "not yours");
  // Renaming the link itself into place would also leave the victim's text alone, but prefs.json
  // would then point at it.
  EXPECT_FALSE(fs::is_symlink(dir / "prefs.json"));
  EXPECT_FALSE(fs::exists(dir / "prefs.json.tmp"));
  PreferenceStore t;
  ASSERT_TRUE(t.Open(dir));
  EXPECT_EQ(t.GetInt("CoinCount"), 3);
}

TEST_F(PrefsTest, AFailedSaveLeavesThePreviousFileIntact) {
  PreferenceStore s;
  ASSERT_TRUE(s.Open(dir));
  s.SetInt("CoinCount", 10);
  ASSERT_TRUE(s.Save());
  const std::string before = Read(dir / "prefs.json");

  // The temporary file cannot be written: a folder stands in its place.
  fs::create_directories(dir / "prefs.json.tmp");
  // The failed saves leave 20 in memory, so the last save writes it without another SetInt.
  s.SetInt("CoinCount", 20);
  EXPECT_FALSE(s.Save());
  EXPECT_EQ(Read(dir / "prefs.json"), before);
  fs::remove_all(dir / "prefs.json.tmp");

  // The rename cannot happen: the folder is read-only (root ignores modes,
  // so this half only runs for other users).
  if (::geteuid() != 0) {
    // Read and execute rights still let the test read the file, but no entry can be created or
    // renamed.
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
