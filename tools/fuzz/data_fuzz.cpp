// libFuzzer entry for one file the game keeps in its data folder besides
// prefs.json (the name is fixed at build time: MD_DATA_FILE):
//   remote-settings        what the remote-settings fetch receives; a fetch
//                          of an object replaces the values and the cache,
//                          anything else leaves both as they were
//   remote-settings.cache  the cache read at start
//   device-id              the installation's id
// The input is the file's text. A crash, a hang, a sanitizer report or an
// exception is a finding, and so is a wrong outcome (reported by abort()):
// a cache left half-written or changed by a refused fetch, or an id that is
// not a UUID, does not last, or lost the file that held the bad one.
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/json_read.h"
#include "engine/core/runtime.h"
#include "engine/platform/device.h"
#include "scratch_dir.h"
#include "services/sdk/remote_settings.h"

namespace fs = std::filesystem;

namespace {

fs::path g_base;
md::VirtualClock* g_clock = nullptr;
md::Engine* g_engine = nullptr;
uint64_t g_runs = 0;

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "data_fuzz: %s\n", what.c_str());
  std::abort();
}

std::string FileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), std::streamsize(text.size()));
}

// The object the game's own reader makes of `text`, if it is one.
bool AsObject(const std::string& text, nlohmann::json& out) {
  try {
    out = md::ParseJsonLimited(text);
    return out.is_object();
  } catch (const md::JsonError&) {
    return false;
  }
}

// What the game asks of the remote settings, of every kind, so each value
// meets each reader.
void ReadValues(md::sdk::RemoteSettingsService& s) {
  for (const char* key : {"Fail_IS", "a", "", "interval", "name"}) {
    (void)s.GetBool(key, false);
    (void)s.GetInt(key, 7);
    (void)s.GetString(key, "x");
  }
}

const char kGoodCache[] = R"({"Fail_IS":false,"interval":30})";

void RemoteSettingsFetch(const fs::path& dir, const std::string& text) {
  WriteFile(dir / "remote-settings.cache.json", kGoodCache);
  WriteFile(dir / "remote-settings.json", text);
  auto service = md::sdk::MakeLocalRemoteSettings();
  bool done = false, fromServer = false;
  service->Completed.AddListener([&](bool updated, bool, int) {
    done = true;
    fromServer = updated;
  });
  service->ForceUpdate();
  for (int i = 0; i < 3 && !done; ++i) {
    g_clock->Advance(1.0 / 60.0);
    g_engine->Frame();
  }
  if (!done) Finding("the fetch never completed");
  ReadValues(*service);
  nlohmann::json doc;
  const bool accepted = AsObject(text, doc);
  if (fromServer != accepted) Finding("the fetch's outcome does not match what it received");
  const std::string cache = FileText(dir / "remote-settings.cache.json");
  if (accepted) {
    nlohmann::json cached;
    if (!AsObject(cache, cached) || cached != doc)
      Finding("the cache does not hold what the fetch received");
  } else if (cache != kGoodCache) {
    Finding("a refused fetch changed the cache");
  }
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("remote-settings.cache.json.tmp", 0) == 0)
      Finding("the cache write left its temporary file");
}

void RemoteSettingsCache(const fs::path& dir, const std::string& text) {
  WriteFile(dir / "remote-settings.cache.json", text);
  auto service = md::sdk::MakeLocalRemoteSettings();
  ReadValues(*service);
  if (FileText(dir / "remote-settings.cache.json") != text) Finding("reading the cache changed it");
}

void DeviceId(const fs::path& dir, const std::string& text) {
  WriteFile(dir / "device-id", text);
  const std::string id = md::platform::DeviceUniqueIdentifier();
  if (!md::platform::IsUuid(id)) Finding("the device id is not a UUID: " + id);
  const std::string firstLine = text.substr(0, text.find('\n'));
  if (md::platform::IsUuid(firstLine) && text.size() <= md::platform::kDeviceIdFileLimit) {
    if (id != firstLine) Finding("the stored device id was not kept");
  } else {
    if (FileText(dir / "device-id.corrupt") != text)
      Finding("the file that held no id was not kept aside whole");
    const std::string stored = FileText(dir / "device-id");
    if (stored != id + "\n") Finding("the new device id was not stored");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  spdlog::set_level(spdlog::level::off);
  g_base = md::fuzz::ProcessScratch("data_fuzz");
  // The remote-settings fetch reports back on the frames of an engine.
  g_clock = new md::VirtualClock;
  g_engine = new md::Engine(*g_clock);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name = MD_DATA_FILE;
  const std::string text(reinterpret_cast<const char*>(data), size);
  // A fresh folder per input: the device id is kept per folder for the run.
  std::error_code ec;
  fs::remove_all(g_base, ec);
  const fs::path dir = g_base / std::to_string(++g_runs);
  fs::create_directories(dir, ec);
  md::Settings().dataDir = dir;
  if (name == "remote-settings") {
    RemoteSettingsFetch(dir, text);
  } else if (name == "remote-settings.cache") {
    RemoteSettingsCache(dir, text);
  } else if (name == "device-id") {
    DeviceId(dir, text);
  } else {
    Finding("no reader for '" + name + "'");
  }
  return 0;
}
