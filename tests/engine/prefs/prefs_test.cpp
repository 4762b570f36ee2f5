// The preference store: round trip, a corrupt file kept aside, atomic saves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/prefs/prefs.h"

namespace md {
namespace {

namespace fs = std::filesystem;

class PrefsTest : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    std::string name = "md_prefs_";
    name += ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir = fs::temp_directory_path() / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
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

TEST_F(PrefsTest, UnreadableFileIsKeptAsideAndTheStoreStartsEmpty) {
  const char* broken[] = {"{\"BallStageLevel\": 3", "[1,2,3]", "{\"CoinCount\": 1.5}", "{\"X\": 99999999999}"};
  for (const char* text : broken) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "prefs.json") << text;
    PreferenceStore s;
    EXPECT_FALSE(s.Open(dir)) << text;
    EXPECT_EQ(s.size(), 0u);
    EXPECT_FALSE(fs::exists(dir / "prefs.json"));
    ASSERT_TRUE(fs::exists(dir / "prefs.json.corrupt-1")) << text;
    EXPECT_EQ(Read(dir / "prefs.json.corrupt-1"), text) << "the broken file is kept as it was";
    s.SetInt("CoinCount", 5);
    ASSERT_TRUE(s.Save());
    PreferenceStore t;
    EXPECT_TRUE(t.Open(dir));
    EXPECT_EQ(t.GetInt("CoinCount"), 5);
  }
}

TEST_F(PrefsTest, AFailedSaveLeavesThePreviousFileIntact) {
  PreferenceStore s;
  ASSERT_TRUE(s.Open(dir));
  s.SetInt("CoinCount", 10);
  ASSERT_TRUE(s.Save());
  const std::string before = Read(dir / "prefs.json");

  // The temporary file cannot be written: a folder stands in its place.
  fs::create_directories(dir / "prefs.json.tmp");
  s.SetInt("CoinCount", 20);
  EXPECT_FALSE(s.Save());
  EXPECT_EQ(Read(dir / "prefs.json"), before);
  fs::remove_all(dir / "prefs.json.tmp");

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
