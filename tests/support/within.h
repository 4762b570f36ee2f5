#pragma once
// Runs a piece of work in a child process and gives back the text it
// returned, or nothing when it did not finish in time (the child is then
// killed): a read that would wait forever fails its test instead of holding
// up the run, and leaves no thread behind.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace md::test {

inline std::optional<std::string> InChildWithin(double seconds,
                                                const std::function<std::string()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) return std::string("(no pipe)");
  const pid_t child = ::fork();
  if (child < 0) return std::string("(no fork)");
  if (child == 0) {
    ::close(fds[0]);
    const std::string out = work();
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::string out;
  bool ended = false;
  while (!ended) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          giveUp - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, int(left)) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) {
      ended = true;
    } else {
      out.append(buf, size_t(n));
    }
  }
  ::close(fds[0]);
  if (!ended) ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!ended) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    out += "(the child ended with status " + std::to_string(status) + ")";
  return out;
}

}  // namespace md::test
