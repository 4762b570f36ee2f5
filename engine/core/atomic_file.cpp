#include "engine/core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace md {

namespace {

bool Fail(std::string* error, const std::string& what, int err) {
  if (error) *error = what + ": " + std::strerror(err);
  return false;
}

std::string TemporaryPrefix(const std::filesystem::path& file) {
  return file.filename().string() + ".tmp-";
}

// Temporaries of `file` left by a run killed mid-write (and the one fixed
// name older builds used): files and links are removed, the link itself and
// never what it points to; anything else stays and is simply not used.
void RemoveLeftovers(const std::filesystem::path& file) {
  const std::filesystem::path parent = file.has_parent_path() ? file.parent_path() : ".";
  const std::string prefix = TemporaryPrefix(file);
  const std::string legacy = file.filename().string() + ".tmp";
  std::error_code ec;
  for (std::filesystem::directory_iterator it(parent, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) != 0 && name != legacy) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) ::unlink(it->path().c_str());
  }
}

// A name no other write uses: the process, a count of this process's writes
// and the clock; a name that is taken all the same (or planted) is passed
// by for the next.
int CreateExclusive(const std::filesystem::path& file, std::string& tmp) {
  static std::atomic<uint64_t> writes{0};
  const uint64_t now =
      uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) & 0xFFFFFFu;
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int err = EEXIST;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, "%lx-%llx-%llx", long(::getpid()),
                  static_cast<unsigned long long>(writes.fetch_add(1)),
                  static_cast<unsigned long long>(now + uint64_t(attempt)));
    tmp = (file.has_parent_path() ? file.parent_path() / TemporaryPrefix(file)
                                  : std::filesystem::path(TemporaryPrefix(file)))
              .string() +
          suffix;
    const int fd = ::open(tmp.c_str(), flags, 0644);
    if (fd >= 0) return fd;
    err = errno;
    if (err != EEXIST) break;
  }
  errno = err;
  return -1;
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& file, const std::string& text,
                         std::string* error) {
  RemoveLeftovers(file);
  std::string tmp;
  const int fd = CreateExclusive(file, tmp);
  if (fd < 0) return Fail(error, "cannot create " + tmp, errno);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : ENOSPC;
      ::close(fd);
      ::unlink(tmp.c_str());
      return Fail(error, "writing " + tmp + " failed", err);
    }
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
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace md
