// The real program's command line: flags that cannot work are refused at
// start with a message naming them, and a termination signal quits as a
// normal exit does, saving the preferences.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Each test drives the built program as a separate process inside one scratch folder and judges it
// by exit status, captured text and the files it leaves. The first test goes through Run, which
// builds a shell command, waits for it and reads back its log; the second forks and executes the
// program directly, because it needs the process id to signal it. SetUp must come first, since the
// logs and data are written under the folder it makes.
class CommandLineTest : public ::testing::Test {
 protected:
  // Test name and process id together keep tests running at the same time out of each other's
  // folders.
  fs::path dir =
      fs::temp_directory_path() /
      ("md-cli-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
       "-" + std::to_string(::getpid()));
  void SetUp() override {
    // Clears what an earlier process with the same id may have left behind, for instance after a
    // crash that skipped TearDown.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
  // text search.
  static std::string Read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Runs the program with `args` (and the test's data folder unless `args`
  // names one; the default folder is then under the test's own home);
  // returns its exit status and output.
  int Run(const std::string& args, std::string& out) {
    // The shell's `>` truncates this file, so it holds the output of the latest run alone.
    const fs::path log = dir / "out.txt";
    const std::string data = args.find("--data-dir") == std::string::npos
                                 ? "--data-dir '" + (dir / "data").string() + "' "
                                 : "";
    // Both home variables point below `dir`, so a run that falls back on its default folder stays
    // inside the scratch area. `args` is pasted in unescaped: the shell interprets it, which is
    // how `--data-dir ''` becomes a real empty argument.
    const std::string cmd = "HOME='" + (dir / "home").string() + "' XDG_DATA_HOME='" +
                            (dir / "home" / "data").string() + "' '" MD_MULTIDROP "' " + data +
                            args + " > '" + log.string() + "' 2>&1 < /dev/null";
    const int rc = std::system(cmd.c_str());
    out = Read(log);
    // std::system gives a wait status, not an exit code. The -1 cannot be confused with a
    // program's own code, which lies from 0 to 255.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
};

TEST_F(CommandLineTest, FlagsThatCannotWorkAreRefusedAtStart) {
  struct Case {
    // `expect` is a fragment to be found anywhere in the output, so some cases check the full
    // wording and others just the flag's name.
    std::string args, expect;
  } cases[] = {
      {"--headless --quit-after nan", "--quit-after"},
      {"--headless --quit-after inf", "--quit-after"},
      {"--headless --quit-after -1", "--quit-after"},
      {"--headless --seed -1", "--seed: '-1' is not an integer"},
      {"--headless --seed 18446744073709551616", "is not an integer"},
      {"--headless --report '" + (dir / "missing" / "r.jsonl").string() + "'",
       "--report: cannot open"},
      {"--headless --screenshot '" + (dir / "x.png").string() + "'",
       "--screenshot needs the window"},
      {"--quit-after-screenshot", "--quit-after-screenshot needs --screenshot"},
      // Ranges in plain numbers, each naming its flag.
      {"--headless --level -5", "--level: '-5' is not a whole number from 0 to 2147483646"},
      {"--headless --level 2147483647", "--level: '2147483647' is not a whole number from 0 to"},
      {"--headless --stages -1", "--stages: '-1' is not a whole number from 0 to 2147483647"},
      {"--headless --stages many", "--stages: 'many' is not a whole number from 0 to 2147483647"},
      {"--headless --stages 1e3", "--stages: '1e3' is not a whole number"},
      {"--headless --balls 0", "--balls: '0' is not a whole number from 1 to 20000"},
      {"--headless --balls 99999999999999999999", "--balls: '99999999999999999999' is not a"},
      {"--headless --log-level loud", "--log-level"},
      {"--headless --no-such-flag", "--no-such-flag"},
      // An empty folder name would fall back on the player's real saves.
      {"--headless --data-dir ''", "--data-dir: an empty name is no folder"},
      {"--headless --window 390", "--window: '390' is not a size"},
      {"--window 390", "--window: '390' is not a size"},
      {"--headless --window 390x", "is not a size"},
      {"--headless --window -390x844", "is not a size"},
      {"--window 390x-844", "is not a size"},
      {"--headless --window 390x844x2", "is not a size"},
      {"--window 50x844", "--window: '50x844': each side must be from 100 to 8192"},
      {"--headless --window 390x9000", "each side must be from 100 to 8192"},
      {"--headless --frame-time 1/300",
       "--frame-time: '1/300' is not a frame length from 1/240 to 1/5"},
      {"--headless --frame-time 0.3", "--frame-time: '0.3' is not a frame length"},
      {"--headless --frame-time fast", "--frame-time: 'fast' is not a frame length"},
      {"--headless --frame-time 1/0", "--frame-time: '1/0' is not a frame length"},
      {"--headless --frame-time nan", "--frame-time: 'nan' is not a frame length"},
      {"--frame-time 1/30",
       "--frame-time sets the virtual clock of a headless or lock-step run; it needs --headless, "
       "--lockstep or --record"},
      {"--headless --bot robot", "--bot: 'robot' is not a profile; give none or 'human'"},
  };
  for (auto& c : cases) {
    std::string out;
    // --quit-after 1 bounds a run that wrongly starts.
    const int rc = Run(
        c.args + (c.args.find("--quit-after") == std::string::npos ? " --quit-after 1" : ""), out);
    // Asking for exactly 2 tells a refusal from a normal run, which gives 0, and from a crash.
    EXPECT_EQ(rc, 2) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.expect), std::string::npos) << c.args << "\n" << out;
    // Catches numbers printed with needless digits, such as 1.000000. A new case whose message
    // rightly holds six zeros in a row would fail here.
    EXPECT_EQ(out.find("000000"), std::string::npos) << "no number beyond reason: " << out;
    EXPECT_FALSE(fs::exists(dir / "x.png"));
    // The fixture never creates `home`, so its existence means the program wrote there.
    EXPECT_FALSE(fs::exists(dir / "home")) << c.args << ": the default folder was used";
  }
  std::string out;
  // The largest 64-bit unsigned value, 2^64 - 1, is accepted; the refused case above is one more.
  EXPECT_EQ(Run("--headless --seed 18446744073709551615 --quit-after 0.5", out), 0) << out;
  // A capital X separates the sides as well.
  EXPECT_EQ(Run("--headless --window 390X844 --quit-after 0.5", out), 0) << out;
  // The ends of --frame-time's range, as fractions and as numbers.
  for (const char* ends : {"1/240", "0.2", "0.004166666666666667"}) {
    // 0.2 is 1/5, the longest frame. The long decimal is 1/240 rounded up in its last digit, so it
    // does not fall below the range.
    EXPECT_EQ(
        Run(std::string("--headless --bot human --frame-time ") + ends + " --quit-after 0.5", out),
        0)
        << ends << "\n"
        << out;
  }
}

TEST_F(CommandLineTest, ATerminationSignalQuitsAndSavesAsANormalExit) {
  for (int sig : {SIGTERM, SIGINT}) {
    // Without this, the file saved in the SIGTERM pass would end the SIGINT pass's wait before its
    // program was ready.
    fs::remove_all(dir / "data");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child becomes the program with no shell between, so `pid` is the program itself and gets
    // the signal. If execl fails, _exit leaves without running the test process's own exit
    // handlers.
    if (pid == 0) {
      const std::string data = (dir / "data").string();
      const std::string log = (dir / "run.txt").string();
      std::freopen(log.c_str(), "w", stdout);
      // Opened for appending, as a second "w" would truncate the file again.
      std::freopen(log.c_str(), "a", stderr);
      ::execl(MD_MULTIDROP, MD_MULTIDROP, "--headless", "--bot", "--seed", "3", "--data-dir",
              data.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Running: the first explicit save has written the store (the bound only
    // guards against a program that never gets there).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(dir / "data" / "prefs.json") && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The loop ends on either the file or the deadline, so the file is checked again. The child is
    // killed and reaped before FAIL returns from the test, or it would outlive it.
    if (!fs::exists(dir / "data" / "prefs.json")) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      FAIL() << "the store was never written\n" << Read(dir / "run.txt");
    }
    ::kill(pid, sig);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Read after waitpid, when the program has written its last lines.
    const std::string log = Read(dir / "run.txt");
    // An unhandled signal ends a process without an exit code, so this must hold before
    // WEXITSTATUS means anything.
    ASSERT_TRUE(WIFEXITED(status))
        << "signal " << sig << " killed the program instead of quitting it\n"
        << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    EXPECT_NE(log.find("saving as on a normal exit"), std::string::npos) << log;
    EXPECT_NE(log.find("multidrop stopped"), std::string::npos) << log;
    // The file was there before the signal, so its presence alone would prove nothing; its content
    // is checked instead.
    EXPECT_NE(Read(dir / "data" / "prefs.json").find("retentionStamp"), std::string::npos);
  }
}

}  // namespace
