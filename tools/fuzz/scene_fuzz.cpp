// libFuzzer entry for the scene loader: the input is the text of a scene
// file. Every component type of the game is linked in, prefabs resolve
// against a scenes folder holding the game's designs and effects plus the
// fan-out prefabs next to this file, and a scene that validates is built and
// destroyed. A refused scene must fail with SceneError; anything else (a
// crash, a hang, a sanitizer report, another exception) is a finding.
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/register_types.h"
#include "engine/core/scene.h"

namespace fs = std::filesystem;

namespace {
fs::path g_root;

void CopyJsonTree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!fs::exists(from, ec)) return;
  for (auto& e : fs::recursive_directory_iterator(from, ec)) {
    if (!e.is_regular_file() || e.path().extension() != ".json") continue;
    const fs::path dst = to / fs::relative(e.path(), from);
    fs::create_directories(dst.parent_path(), ec);
    fs::copy_file(e.path(), dst, fs::copy_options::overwrite_existing, ec);
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  md::RegisterAllTypes();
  spdlog::set_level(spdlog::level::off);
  const fs::path src = MD_SOURCE_DIR;
  g_root = fs::temp_directory_path() / ("md_scene_fuzz_" + std::to_string(::getpid()));
  CopyJsonTree(src / "scenes" / "designs", g_root / "designs");
  CopyJsonTree(src / "scenes" / "prefabs", g_root / "prefabs");
  CopyJsonTree(src / "tools" / "fuzz" / "prefabs", g_root / "prefabs");
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(g_root, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    md::SceneDoc doc = md::ParseSceneText(text, "fuzz.json", g_root, "fuzz");
    auto scene = md::BuildScene(doc, -1);
  } catch (const md::SceneError&) {
    // a refused scene: the expected outcome for most inputs
  }
  return 0;
}
