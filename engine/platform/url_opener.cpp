#include "engine/platform/url_opener.h"

#include <spdlog/spdlog.h>

#include <cctype>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/runtime.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#else
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;
#endif

namespace md::platform {

namespace {
bool StartsWithNoCase(const std::string& s, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}
}  // namespace

bool IsOpenableUrl(const std::string& url) {
  size_t hostStart;
  if (StartsWithNoCase(url, "https://")) {
    hostStart = 8;
  } else if (StartsWithNoCase(url, "http://")) {
    hostStart = 7;
  } else {
    return false;
  }
  if (url.size() == hostStart || url[hostStart] == '/') return false;  // no host
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool OpenURL(const std::string& url) {
  if (!IsOpenableUrl(url)) {
    spdlog::warn("open url: refused '{}': only http and https addresses without spaces are opened",
                 LogValue(url));
    return false;
  }
  if (Settings().headless) {
    spdlog::info("open url (headless, not opened): {}", LogValue(url));
    return true;
  }
#if defined(__EMSCRIPTEN__)
  // A new tab that cannot reach back into the game's page; a blocked pop-up
  // is shown by the browser itself.
  EM_ASM({ window.open(UTF8ToString($0), "_blank", "noopener,noreferrer"); }, url.c_str());
  return true;
#else
  // argv is the opener and the address: nothing is interpreted by a shell.
  std::string prog = "xdg-open";
  std::string arg = url;
  char* argv[] = {prog.data(), arg.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) {
    spdlog::warn("open url: cannot start {}: {}", prog, std::strerror(rc));
    return false;
  }
  // Reap the opener when it ends, without holding up the caller.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
#endif
}

}  // namespace md::platform
