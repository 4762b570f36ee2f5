// A process killed in the middle of saving never leaves a damaged or lost
// store: a child saves the store over and over, each save a new generation
// of every value, and is killed at a random moment; the store left behind
// must open cleanly and hold one whole generation, no older than the last
// one seen. MD_KILL_COUNT sets the number of kills (default 40).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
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
// tells the parent through `done` after each whole save.
[[noreturn]] void SaveForever(const fs::path& dir, int done) {
  PreferenceStore s;
  if (!s.Open(dir)) _exit(3);
  for (int gen = s.GetInt("gen") + 1;; ++gen) {
    Fill(s, gen);
    if (!s.Save()) _exit(4);
    const char c = 1;
    (void)!::write(done, &c, 1);  // non-blocking: a full pipe drops the note
  }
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
  int last = 0, advanced = 0, midWrite = 0;
  for (int i = 0; i < kills; ++i) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
      SaveForever(dir, fds[1]);
    }
    ::close(fds[1]);
    // After its first whole save the child is killed at a random moment of
    // the saves that follow, however slow the machine is.
    char c;
    ASSERT_EQ(::read(fds[0], &c, 1), 1) << "kill " << i << ": the saver never saved";
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    ::kill(child, SIGKILL);
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status))
        << "kill " << i << ": the saver stopped by itself, exit " << WEXITSTATUS(status);

    // A temporary file left behind: the kill came in the middle of a write.
    if (fs::exists(dir / "prefs.json.tmp")) ++midWrite;
    PreferenceStore s;
    ASSERT_TRUE(s.Open(dir)) << "kill " << i << ": the store does not open";
    ASSERT_EQ(CorruptCopies(dir), 0) << "kill " << i << ": the store was damaged";
    const int gen = s.GetInt("gen", -1);
    ASSERT_GE(gen, last) << "kill " << i << ": saved generations were lost";
    for (int k = 0; k < kKeys; ++k)
      ASSERT_EQ(s.GetInt("k" + std::to_string(k), -1), gen) << "kill " << i << ": key k" << k;
    ASSERT_EQ(s.GetString("payload"), Payload(gen)) << "kill " << i;
    if (gen > last) ++advanced;
    last = gen;
  }
  // Every kill came after a save, and some in the middle of a write.
  EXPECT_EQ(advanced, kills);
  EXPECT_GT(midWrite, 0);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace md
