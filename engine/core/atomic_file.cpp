/*
 * Replaces a file by writing a sibling with ".tmp" added to its name and renaming it over the
 * target. The steps run in a fixed order: create, write, fsync, close, rename, then fsync the
 * folder. Data is flushed before the rename so that the final name does not come to refer to
 * unwritten contents after a crash.
 */
#include "engine/core/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace md {

namespace {

bool Fail(std::string* error, const std::string& what, int err) {
  if (error) *error = what + ": " + std::strerror(err);
  return false;
}

int CreateExclusive(const std::string& tmp) {
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(tmp.c_str(), flags, 0644);
  if (fd < 0 && errno == EEXIST) {
    // Left by a run that was killed mid-save, or planted: unlink removes the
    // name itself (a link, not what it points to), then create afresh.
    if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) return -1;
    fd = ::open(tmp.c_str(), flags, 0644);
  }
  return fd;
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& file, const std::string& text,
                         std::string* error) {
  const std::string tmp = file.string() + ".tmp";
  const int fd = CreateExclusive(tmp);
  if (fd < 0) return Fail(error, "cannot create " + tmp, errno);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so it is reported as a full disk. The code is saved
      // first because close and unlink may overwrite errno.
      const int err = n < 0 ? errno : ENOSPC;
      ::close(fd);
      ::unlink(tmp.c_str());
      return Fail(error, "writing " + tmp + " failed", err);
    }
    // A write may be short: if 4096 of 10000 bytes go out, the next pass starts at offset 4096.
    done += size_t(n);
  }
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return Fail(error, "flushing " + tmp + " failed", err);
  }
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return Fail(error, "closing " + tmp + " failed", err);
  }
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return Fail(error, "cannot replace " + file.string(), err);
  }
  // The rename itself reaches the disk with the folder.
  const std::filesystem::path parent = file.has_parent_path() ? file.parent_path() : ".";
  const int dfd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place, so failing to open the folder does not change the result.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace md
