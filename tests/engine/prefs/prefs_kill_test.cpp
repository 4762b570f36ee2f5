// A process killed in the middle of saving never leaves a damaged or lost
// store: a child saves the store over and over, each save a new generation
// of every value, and tells the parent the generation of each whole save;
// it is killed at a random moment, or (every other kill) just after a save
// has created its temporary file. The store left behind must open cleanly
// and hold one whole generation: the last one the child reported, or the one
// after when the kill came between the rename and the report. Where each
// kill landed is read from the disk (no temporary file, a temporary file cut
// short, a whole temporary file not yet renamed), and the kills must have
// landed in the middle of a write. MD_KILL_COUNT sets the number of kills
// (default 40).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "engine/prefs/prefs.h"

namespace md {
namespace {

namespace fs = std::filesystem;

constexpr int kKeys = 300;

std::string Payload(int gen) {
  std::string s;
  const std::string g = std::to_string(gen) + ";";
  while (s.size() < 150000) s += g;
  return s;
}

void Fill(PreferenceStore& s, int gen) {
  s.SetInt("gen", gen);
  for (int k = 0; k < kKeys; ++k) s.SetInt("k" + std::to_string(k), gen);
  s.SetString("payload", Payload(gen));
}

// The child: saves generation after generation until it is killed, and
// tells the parent through `done` the generation of each whole save (a
// write of 4 bytes to a pipe is whole or not at all).
[[noreturn]] void SaveForever(const fs::path& dir, int done) {
  PreferenceStore s;
  if (!s.Open(dir)) _exit(3);
  for (int32_t gen = s.GetInt("gen") + 1;; ++gen) {
    Fill(s, gen);
    if (!s.Save()) _exit(4);
    if (::write(done, &gen, sizeof gen) != ssize_t(sizeof gen)) _exit(5);
  }
}

// The last generation the child reported, once it is gone (-1: none).
int LastReported(int fd) {
  int32_t last = -1, gen;
  while (::read(fd, &gen, sizeof gen) == ssize_t(sizeof gen)) last = gen;
  return last;
}

std::string FileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

// Where the kill landed, from what the save left on disk.
enum class Landed { kOutsideAWrite, kMidWrite, kBeforeTheRename };
// The temporary file a save is writing (each write names its own), or
// none.
std::optional<fs::path> Temporary(const fs::path& dir) {
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("prefs.json.tmp-", 0) == 0) return e.path();
  return std::nullopt;
}

Landed WhereTheKillLanded(const fs::path& dir, int expectedGen) {
  const std::optional<fs::path> tmp = Temporary(dir);
  if (!tmp) return Landed::kOutsideAWrite;
  const nlohmann::json j = nlohmann::json::parse(FileText(*tmp), nullptr, false);
  const bool whole = j.is_object() && j.value("gen", -1) == expectedGen &&
                     j.value("payload", std::string()) == Payload(expectedGen);
  return whole ? Landed::kBeforeTheRename : Landed::kMidWrite;
}

int CorruptCopies(const fs::path& dir) {
  int n = 0;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("prefs.json.corrupt-", 0) == 0) ++n;
  return n;
}

TEST(PrefsKillTest, AKillMidSaveLeavesTheLastWholeStore) {
  const char* env = std::getenv("MD_KILL_COUNT");
  const int kills = env ? std::max(1, std::atoi(env)) : 40;
  const fs::path dir = fs::temp_directory_path() / ("md_prefs_kill_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    PreferenceStore first;
    ASSERT_TRUE(first.Open(dir));
    Fill(first, 0);
    ASSERT_TRUE(first.Save());
  }
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> delayUs(200, 30000);
  std::uniform_int_distribution<int> aimUs(-100, 100);
  int last = 0, outside = 0, midWrite = 0, beforeRename = 0, afterRename = 0;
  for (int i = 0; i < kills; ++i) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      SaveForever(dir, fds[1]);
    }
    ::close(fds[1]);
    // After its first whole save the child is killed at a random moment of
    // the saves that follow, however slow the machine is.
    int32_t first = -1;
    ASSERT_EQ(::read(fds[0], &first, sizeof first), ssize_t(sizeof first))
        << "kill " << i << ": the saver never saved";
    ASSERT_EQ(first, last + 1) << "kill " << i << ": the saver did not go on from the store";
    // Every other kill aims at the write: it waits for the next temporary
    // file to appear, then a moment more.
    if (i % 2 == 1) {
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!Temporary(dir) && std::chrono::steady_clock::now() < giveUp) {
      }
      // At once half the time: a sleep, however short, is longer than the write.
      if (const int us = aimUs(rng); us > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(us));
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status))
        << "kill " << i << ": the saver stopped by itself, exit " << WEXITSTATUS(status);
    const int reported = std::max(first, LastReported(fds[0]));
    ::close(fds[0]);

    const Landed landed = WhereTheKillLanded(dir, reported + 1);
    PreferenceStore s;
    ASSERT_TRUE(s.Open(dir)) << "kill " << i << ": the store does not open";
    ASSERT_EQ(CorruptCopies(dir), 0) << "kill " << i << ": the store was damaged";
    const int gen = s.GetInt("gen", -1);
    ASSERT_GE(gen, reported) << "kill " << i << ": a whole save was lost";
    ASSERT_LE(gen, reported + 1) << "kill " << i << ": the store holds a generation never saved";
    ASSERT_EQ(s.size(), size_t(kKeys + 2)) << "kill " << i;
    for (int k = 0; k < kKeys; ++k)
      ASSERT_EQ(s.GetInt("k" + std::to_string(k), -1), gen) << "kill " << i << ": key k" << k;
    ASSERT_EQ(s.GetString("payload"), Payload(gen)) << "kill " << i;
    // A store one ahead of the reports was renamed into place just before
    // the kill: no temporary file can be left then.
    if (gen == reported + 1) {
      ASSERT_EQ(landed, Landed::kOutsideAWrite) << "kill " << i;
      ++afterRename;
    } else if (landed == Landed::kMidWrite) {
      ++midWrite;
    } else if (landed == Landed::kBeforeTheRename) {
      ++beforeRename;
    } else {
      ++outside;
    }
    last = gen;
  }
  std::printf(
      "%d kills: %d outside a write, %d in the middle of writing the temporary file, %d with the "
      "temporary file whole before the rename, %d after the rename before the report\n",
      kills, outside, midWrite, beforeRename, afterRename);
  // Some kills came in the middle of a write, between the temporary file's
  // creation and the rename.
  EXPECT_GT(midWrite + beforeRename, 0);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace md
