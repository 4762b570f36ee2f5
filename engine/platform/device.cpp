/*
 * Reports the platform, the installation's identifier and the region. The platform comes from
 * settings and the identifier from a file in the data directory; both are cached in file-level
 * variables behind one mutex, so repeat calls skip the file reads. ReloadPlatform refreshes only
 * the platform, and the identifier is looked up again only when its directory changes. The region
 * is worked out from the locale on each call, without cache or lock.
 */
#include "engine/platform/device.h"

#include <spdlog/spdlog.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>

#if defined(__linux__)
#include <sys/random.h>
#endif

#include "engine/core/atomic_file.h"
#include "engine/core/file_read.h"
#include "engine/core/runtime.h"
#include "engine/platform/config.h"

namespace md::platform {

namespace fs = std::filesystem;

namespace {

// Guards the three variables below. ReadPlatform runs with it held and must not call Platform(),
// because std::mutex cannot be locked twice by one thread.
std::mutex g_mutex;
std::optional<PlatformInfo> g_platform;
// The directory g_id belongs to; the cached id counts only while this matches the current one.
fs::path g_idDir;
std::string g_id;

const char* HostName() {
#if defined(__EMSCRIPTEN__)
  return "Web";
#elif defined(__linux__)
  return "Linux";
#elif defined(__APPLE__)
  return "OSX";
#elif defined(_WIN32)
  return "Windows";
#else
  return "Desktop";
#endif
}

PlatformInfo ReadPlatform() {
  PlatformInfo p;
  SettingsFile f = SettingsFile::Load("platform");
  if (!f.ok()) spdlog::error("settings: {}; using the desktop defaults", f.error());
  // Matching is case-sensitive, so "Android" is reported and becomes desktop. After a settings
  // error the variable can still choose the platform, since the lookup tries it first.
  const std::string kind = f.Text("platform", EnvName("PLATFORM"), "desktop");
  if (kind == "android") {
    p.kind = PlatformKind::kAndroid;
    p.name = "Android";
  } else if (kind == "ios") {
    p.kind = PlatformKind::kIOS;
    p.name = "iOS";
  } else {
    if (kind != "desktop") {
      spdlog::error("settings: {}: platform '{}' is not android, ios or desktop; using desktop",
                    f.label(), kind);
    }
    p.kind = PlatformKind::kDesktop;
    p.name = HostName();
  }
  p.packageId = f.Text("package_id", EnvName("PACKAGE_ID"), "");
  if (p.packageId.empty()) spdlog::warn("settings: {}: no package_id set", f.label());
  return p;
}

// 64 bits from the OS's entropy (getrandom, else the random device, which
// the browser build reads from crypto.getRandomValues). Device
// identifiers never come from the game's seeded source: one seed must give
// one game, and two installations must not share an id.
uint64_t EntropyBits() {
  uint64_t v = 0;
#if defined(__linux__)
  // A short or failed read falls through to the random device, which overwrites v.
  if (getrandom(&v, sizeof v, 0) == ssize_t(sizeof v)) return v;
#endif
  std::random_device rd;
  // Each draw supplies 32 bits; the first is widened before the shift so that it lands in the
  // upper half.
  v = (uint64_t(rd()) << 32) ^ uint64_t(rd());
  return v;
}

}  // namespace

// The reference outlives the lock. A reload assigns into the same object, so a held reference
// shows the new values, and reads through it must not overlap a reload on another thread.
const PlatformInfo& Platform() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_platform) g_platform = ReadPlatform();
  return *g_platform;
}

void ReloadPlatform() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_platform = ReadPlatform();
}

std::string FormatUuid(uint64_t hi, uint64_t lo) {
  // The version replaces the third group's first digit and the variant the top two bits of the
  // fourth, leaving 122 bits from the caller. With both inputs 0 the result is
  // 00000000-0000-4000-8000-000000000000.
  hi = (hi & ~uint64_t(0xF000)) | 0x4000;                      // version 4
  lo = (lo & ~(uint64_t(0xC) << 60)) | (uint64_t(0x8) << 60);  // variant 10
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%04x-%012llx", unsigned(hi >> 32),
                unsigned((hi >> 16) & 0xFFFF), unsigned(hi & 0xFFFF), unsigned(lo >> 48),
                static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFull));
  return buf;
}

// Tests only the layout: 36 characters, dashes at four fixed places, hex digits of either case
// elsewhere. Version and variant are not examined.
bool IsUuid(const std::string& s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (s[i] != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(s[i]))) {
      return false;
    }
  }
  return true;
}

std::string DeviceUniqueIdentifier() {
  std::lock_guard<std::mutex> lock(g_mutex);
  const fs::path dir = Settings().dataDir.empty() ? fs::current_path() : Settings().dataDir;
  if (!g_id.empty() && g_idDir == dir) return g_id;
  const fs::path file = dir / "device-id";
  std::error_code ec;
  const FileRead read = ReadFileLimited(file, kDeviceIdFileLimit);
  if (read.ok()) {
    // With no newline, find gives npos and substr keeps the whole text.
    const std::string text = read.text.substr(0, read.text.find('\n'));
    if (IsUuid(text)) {
      g_idDir = dir;
      g_id = text;
      return g_id;
    }
  }
  if (read.outcome != FileRead::kMissing) {
    // Kept for inspection under one name (a folder or a FIFO too: renaming
    // one moves it whole), and the new id takes its place.
    const std::string why = read.ok() ? "does not hold a UUID" : read.why;
    fs::path aside = file.string() + ".corrupt";
    fs::rename(file, aside, ec);
    if (ec) {
      spdlog::warn("device id: {} {}; it cannot be moved aside ({}), and a new id is made",
                   file.string(), why, ec.message());
    } else {
      spdlog::warn("device id: {} {}; kept as {} and a new id is made", file.string(), why,
                   aside.string());
    }
  }
  const uint64_t hi = EntropyBits();
  const uint64_t lo = EntropyBits();
  std::string id = FormatUuid(hi, lo);
  // The error code is not tested here: if the directory is still absent, the write below fails and
  // reports it.
  fs::create_directories(dir, ec);
  std::string error;
  if (!WriteFileAtomically(file, id + "\n", &error)) {
    spdlog::error("device id: cannot write {} ({}); the id lasts for this run only", file.string(),
                  error);
  }
  // Cached even when the write failed, so later calls in this run return the same id.
  g_idDir = dir;
  g_id = id;
  return g_id;
}

bool RequestAdvertisingIdentifierAsync(AdvertisingIdCallback) {
  // This build runs on the desktop, which has no advertising identifier, also
  // when the settings name a phone platform kind; a phone build answers
  // through its platform's query here.
  return false;
}

std::string RegionFromLocale(const std::string& locale) {
  // language[_TERRITORY][.codeset][@modifier]
  const size_t us = locale.find('_');
  if (us == std::string::npos) return "ZZ";
  std::string region;
  // Stops at the first non-letter: "pt_BR.UTF-8" gives "BR", while "es_419" gives an empty region
  // and so "ZZ".
  for (size_t i = us + 1; i < locale.size() && std::isalpha(static_cast<unsigned char>(locale[i]));
       ++i) {
    region.push_back(char(std::toupper(static_cast<unsigned char>(locale[i]))));
  }
  return region.size() == 2 ? region : "ZZ";
}

std::string RegionCode() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    // The first variable that is set and not empty decides, even if it names no region: LC_ALL "C"
    // gives "ZZ" whatever LANG holds.
    if (v && *v) return RegionFromLocale(v);
  }
  return "ZZ";
}

}  // namespace md::platform
