#include "engine/core/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace md {

namespace {

FileRead Refused(FileRead::Outcome outcome, std::string why) {
  FileRead r;
  r.outcome = outcome;
  r.why = std::move(why);
  return r;
}

// What a file that is not a regular one is, for the message.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder, not a file";
  if (S_ISFIFO(mode)) return "is a FIFO (a named pipe), not a regular file";
  if (S_ISCHR(mode)) return "is a character device, not a regular file";
  if (S_ISBLK(mode)) return "is a block device, not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  return "is not a regular file";
}

std::string Size(size_t bytes) {
  std::string s = std::to_string(bytes) + " bytes";
  if (bytes >= (size_t(1) << 20)) s += " (" + std::to_string(bytes >> 20) + " MiB)";
  return s;
}

FileRead TooLarge(size_t bytes, size_t maxBytes) {
  return Refused(FileRead::kTooLarge, "holds " + Size(bytes) + ", more than the " + Size(maxBytes) +
                                          " allowed for this kind of file");
}

FileRead OpenFailed(int err) {
  if (err == ENOENT || err == ENOTDIR) return Refused(FileRead::kMissing, "does not exist");
  // A socket cannot be opened at all.
  if (err == ENXIO) return Refused(FileRead::kNotAFile, "is not a regular file");
  return Refused(FileRead::kFailed, std::string("cannot be opened: ") + std::strerror(err));
}

}  // namespace

FileRead ReadFileLimited(const std::filesystem::path& file, size_t maxBytes) {
  // A look before opening: a device is never opened (opening one can have
  // effects of its own), a FIFO never waited on.
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return OpenFailed(errno);
  if (!S_ISREG(st.st_mode)) return Refused(FileRead::kNotAFile, KindOf(st.st_mode));
  if (uint64_t(st.st_size) > maxBytes) return TooLarge(size_t(st.st_size), maxBytes);

  // Not waiting in open() even when the name was swapped for a FIFO since.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return OpenFailed(errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::fstat(fd, &st) != 0)
    return Refused(FileRead::kFailed, std::string("cannot be read: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return Refused(FileRead::kNotAFile, KindOf(st.st_mode));
  if (uint64_t(st.st_size) > maxBytes) return TooLarge(size_t(st.st_size), maxBytes);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

  FileRead r;
  r.text.reserve(size_t(st.st_size));
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      return Refused(FileRead::kFailed, std::string("cannot be read: ") + std::strerror(errno));
    if (n == 0) break;
    // A file that grows while it is read stops at the limit too.
    if (r.text.size() + size_t(n) > maxBytes)
      return Refused(FileRead::kTooLarge, "grew past the " + Size(maxBytes) +
                                              " allowed for this kind of file while it was read");
    r.text.append(buf, size_t(n));
  }
  r.outcome = FileRead::kRead;
  return r;
}

std::string NotARegularFile(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
  return KindOf(st.st_mode);
}

}  // namespace md
