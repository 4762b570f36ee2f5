// libFuzzer entry for the preference store's file: the input is the text of
// prefs.json. Whatever it holds, opening it must not crash; a store that
// opens must save, and what it saved must open again to the same values (a
// save that loses or changes a value is a finding, reported by abort()).
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/prefs/prefs.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;

namespace {

fs::path g_dir;

// Every key the store holds with its value, as one comparable text.
std::string Dump(const md::PreferenceStore& s, const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::to_string(s.size()) + "\n" + std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  spdlog::set_level(spdlog::level::off);
  g_dir = md::fuzz::ProcessScratch("prefs_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  md::fuzz::FreshFolderWithInput(g_dir, "prefs.json", data, size);
  md::PreferenceStore first;
  first.Open(g_dir);
  if (first.unreadable()) return 0;
  first.SetInt("fuzz_marker", 1);  // a change, so the save writes
  if (!first.Save()) {
    std::fprintf(stderr, "prefs_fuzz: a store that opened could not save\n");
    std::abort();
  }
  const std::string saved = Dump(first, first.file());
  md::PreferenceStore second;
  if (!second.Open(g_dir)) {
    std::fprintf(stderr, "prefs_fuzz: the store's own file does not open again\n");
    std::abort();
  }
  second.SetInt("fuzz_marker", 2);  // a change and back, so this save writes too
  second.SetInt("fuzz_marker", 1);
  if (second.size() != first.size() || !second.Save() || Dump(second, second.file()) != saved) {
    std::fprintf(stderr, "prefs_fuzz: saving what was opened changed the store\n");
    std::abort();
  }
  return 0;
}
