#pragma once
// A full disk for the code under test: while this lives, no file of the
// process may grow past `bytes` (writes beyond fail with EFBIG, as they fail
// with ENOSPC on a full disk).
#include <signal.h>
#include <sys/resource.h>

namespace md::test {

class ScopedFullDisk {
 public:
  explicit ScopedFullDisk(rlim_t bytes = 4) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~ScopedFullDisk() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }
  ScopedFullDisk(const ScopedFullDisk&) = delete;
  ScopedFullDisk& operator=(const ScopedFullDisk&) = delete;

 private:
  rlimit old_{};
  sighandler_t oldHandler_ = SIG_DFL;
};

}  // namespace md::test
