// Files from outside the program that are not files: a FIFO, links to
// /dev/urandom and /dev/zero, a folder, and a file far too big. Every reader
// of such files (the saved state, settings, scenes and prefabs, the device
// id, images, fonts) refuses each at once with a message naming the file,
// instead of waiting in open() or reading forever. Each read runs in a child
// process with a time limit, so a reader that hangs fails here.
#include "engine/core/file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene.h"
#include "engine/platform/config.h"
#include "engine/platform/device.h"
#include "engine/prefs/prefs.h"
#include "engine/render/texture.h"
#include "engine/ui/font.h"
#include "support/services_fixture.h"
#include "support/within.h"

namespace md {
namespace {

namespace fs = std::filesystem;

constexpr double kSecondsEach = 20;  // a refusal takes microseconds; this only catches a hang

struct Form {
  const char* name;
  // Puts the form at `at`.
  std::function<void(const fs::path& at)> make;
  // What the message says about it.
  const char* says;
};

const Form kForms[] = {
    {"FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); },
     "is a FIFO (a named pipe), not a regular file"},
    {"link to /dev/urandom", [](const fs::path& at) { fs::create_symlink("/dev/urandom", at); },
     "is a character device, not a regular file"},
    {"link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); },
     "is a character device, not a regular file"},
    {"folder", [](const fs::path& at) { fs::create_directories(at / "inside"); },
     "is a folder, not a file"},
    // Sparse: it takes no room on the disk.
    {"100 MiB file",
     [](const fs::path& at) {
       std::ofstream(at) << "{";
       fs::resize_file(at, size_t(100) << 20);
     },
     "holds 104857600 bytes (100 MiB), more than the"},
};

std::string FirstLine(const test::LogCapture& log) {
  const std::vector<std::string> lines = log.lines();
  return lines.empty() ? "(nothing logged)" : lines.front();
}

class FileReadTest : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("md_file_read_" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
           std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Each form in a fresh folder at `dir/name`, read by `read` in a child;
  // `check` sees what the child returned.
  void EachForm(const std::string& name, const std::function<std::string(const fs::path&)>& read,
                const std::function<void(const Form&, const std::string&)>& check) {
    for (const Form& form : kForms) {
      SCOPED_TRACE(form.name);
      fs::remove_all(dir);
      fs::create_directories(dir);
      const fs::path at = dir / name;
      form.make(at);
      const std::optional<std::string> out =
          test::InChildWithin(kSecondsEach, [&] { return read(at); });
      ASSERT_TRUE(out.has_value()) << "the read of a " << form.name << " did not end";
      check(form, *out);
    }
  }
};

TEST_F(FileReadTest, TheReaderRefusesWhatIsNotARegularFileAndWhatIsTooBig) {
  const auto read = [](const fs::path& at) {
    const FileRead r = ReadFileLimited(at, kSavedFileLimit);
    return std::to_string(int(r.outcome)) + "|" + std::to_string(r.text.size()) + "|" + r.why;
  };
  EachForm("prefs.json", read, [](const Form& form, const std::string& out) {
    const bool big = std::string(form.name) == "100 MiB file";
    EXPECT_EQ(out.substr(0, 4),
              std::to_string(int(big ? FileRead::kTooLarge : FileRead::kNotAFile)) + "|0|");
    EXPECT_NE(out.find(form.says), std::string::npos) << out;
  });

  // A regular file reads whole, up to its limit; a missing one is told apart.
  const fs::path file = dir / "small.json";
  std::ofstream(file) << "{\"a\": 1}";
  EXPECT_EQ(ReadFileLimited(file, 8).text, "{\"a\": 1}");
  EXPECT_EQ(ReadFileLimited(file, 7).outcome, FileRead::kTooLarge);
  EXPECT_EQ(ReadFileLimited(dir / "none.json", 8).outcome, FileRead::kMissing);
  fs::create_symlink(dir / "gone", dir / "dangling");
  EXPECT_EQ(ReadFileLimited(dir / "dangling", 8).outcome, FileRead::kMissing);
}

// Each reader of outside files, with how it reports a refusal.
TEST_F(FileReadTest, EveryReaderOfOutsideFilesRefusesAtOnceNamingTheFile) {
  struct Reader {
    const char* name;
    const char* file;  // the name the form takes in the folder
    std::function<std::string(const fs::path&)> read;
  };
  const Reader readers[] = {
      {"preference store", "prefs.json",
       [](const fs::path& at) {
         test::LogCapture log;
         PreferenceStore s;
         const bool opened = s.Open(at.parent_path());
         s.SetInt("CoinCount", 1);
         const bool saved = s.Save();
         return std::string(opened ? "opened " : "refused ") + (saved ? "saved " : "unsaved ") +
                FirstLine(log);
       }},
      {"settings file", "ads.json",
       [](const fs::path& at) {
         const platform::SettingsFile f = platform::SettingsFile::LoadPath(at);
         return std::string(f.ok() ? "ok " : "refused ") + f.error();
       }},
      {"scene file", "stage.json",
       [](const fs::path& at) -> std::string {
         try {
           ParseSceneFile(at, at.parent_path(), "stage");
           return "parsed";
         } catch (const SceneError& e) {
           return std::string("refused ") + e.what();
         }
       }},
      {"prefab file", "piece.json",
       [](const fs::path& at) -> std::string {
         try {
           ParseSceneText(R"({"objects": [{"prefab": "piece.json"}]})", "stage.json",
                          at.parent_path(), "stage");
           return "parsed";
         } catch (const SceneError& e) {
           return std::string("refused ") + e.what();
         }
       }},
      {"device id", "device-id",
       [](const fs::path& at) {
         test::LogCapture log;
         Settings().dataDir = at.parent_path();
         const std::string id = platform::DeviceUniqueIdentifier();
         return std::string(platform::IsUuid(id) ? "new id " : "no id ") + FirstLine(log);
       }},
      {"image", "strip.png",
       [](const fs::path& at) {
         std::string why;
         auto t = LoadTextureFile("strip", at, &why);
         return std::string(t ? "loaded " : "refused ") + at.string() + " " + why;
       }},
      {"font", "ui.ttf",
       [](const fs::path& at) {
         Font f(at.string());
         return std::string(f.ok() ? "loaded " : "refused ") + at.string() + " " + f.error();
       }},
  };
  for (const Reader& r : readers) {
    SCOPED_TRACE(r.name);
    EachForm(r.file, r.read, [&](const Form& form, const std::string& out) {
      EXPECT_NE(out.find(r.file), std::string::npos) << "names the file: " << out;
      EXPECT_NE(out.find(form.says), std::string::npos) << out;
      EXPECT_EQ(out.find("opened"), std::string::npos) << out;
      EXPECT_EQ(out.find("parsed"), std::string::npos) << out;
      EXPECT_EQ(out.find("loaded"), std::string::npos) << out;
      EXPECT_EQ(out.find("no id"), std::string::npos) << "a new id is made: " << out;
      if (std::string(r.file) == "prefs.json") {
        // Not a file: left as it is and never saved over. Too big: kept
        // aside like a damaged file, and the store saves again.
        const bool big = std::string(form.name) == "100 MiB file";
        EXPECT_NE(out.find(big ? "refused saved" : "refused unsaved"), std::string::npos) << out;
      }
    });
  }
}

// The log is written, not read, but a FIFO at its name would hold the start
// in open() just the same: the run logs to the terminal only, and says so.
TEST_F(FileReadTest, ALogFileThatIsNotAFileLeavesTheTerminalLogAlone) {
  ASSERT_EQ(::mkfifo((dir / "game.log").c_str(), 0644), 0);
  const auto out = test::InChildWithin(kSecondsEach, [&] {
    InitLogging(dir / "game.log", "info");
    return std::to_string(spdlog::default_logger()->sinks().size()) + " sinks";
  });
  ASSERT_TRUE(out.has_value()) << "the start did not end";
  EXPECT_EQ(*out, "1 sinks");
  EXPECT_EQ(NotARegularFile(dir / "game.log"), "is a FIFO (a named pipe), not a regular file");
  EXPECT_EQ(NotARegularFile(dir / "none.log"), "");
}

}  // namespace
}  // namespace md
