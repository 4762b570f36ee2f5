// The preference store's save (the whole store written to a temporary file,
// flushed to the disk, renamed) and its open, on the data folder's disk:
// the game's own store of about twenty keys, the same with the most the
// store keeps of keys it does not know, and a generic store just under the
// size a saved file may hold. MD_BENCH_DIR picks the folder (default: the
// system's temporary folder; the figure depends on its disk).
//
//   build/release/bench/bench_prefs
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/file_read.h"
#include "engine/prefs/prefs.h"
#include "game/stage/pref_keys.h"

namespace {

namespace fs = std::filesystem;

fs::path Folder(const char* name) {
  const char* base = std::getenv("MD_BENCH_DIR");
  fs::path dir = (base && *base ? fs::path(base) : fs::temp_directory_path()) /
                 ("md_bench_prefs_" + std::string(name) + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The keys a played game holds: every one of the game's, numbers and texts.
void FillGame(md::PreferenceStore& s) {
  for (const md::PrefKey& k : md::keys::kStoredKeys) {
    if (k.kind == md::PrefKey::kInt) {
      s.SetInt(k.name, 16433);
    } else {
      s.SetString(k.name, "0123456789abcdef0123456789abcdef");
    }
  }
}

void FillOthers(md::PreferenceStore& s, size_t keys, size_t bytes) {
  const size_t each = bytes / keys;
  for (size_t i = 0; i < keys; ++i) {
    const std::string key = "Other" + std::to_string(i);
    s.SetString(key, std::string(each - key.size(), 'x'));
  }
}

enum Kind { kGame, kAllowance, kLimit };

void Fill(md::PreferenceStore& s, Kind kind) {
  if (kind != kLimit) FillGame(s);
  if (kind == kAllowance)
    FillOthers(s, md::PreferenceStore::kOtherKeysKept, md::PreferenceStore::kOtherBytesKept);
  if (kind == kLimit) FillOthers(s, 1000, md::kSavedFileLimit * 9 / 10);
}

void BM_Save(benchmark::State& state) {
  const Kind kind = Kind(state.range(0));
  const fs::path dir = Folder("save");
  md::PreferenceStore s;
  s.Open(dir, kind == kLimit ? std::span<const md::PrefKey>() : md::keys::kStoredKeys);
  Fill(s, kind);
  int32_t n = 0;
  for (auto _ : state) {
    s.SetInt("BallStageLevel", ++n);
    if (!s.Save()) state.SkipWithError("the save failed");
  }
  state.counters["file_bytes"] = double(fs::file_size(dir / "prefs.json"));
  fs::remove_all(dir);
}
BENCHMARK(BM_Save)->Arg(kGame)->Arg(kAllowance)->Arg(kLimit)->Unit(benchmark::kMillisecond);

void BM_Open(benchmark::State& state) {
  const Kind kind = Kind(state.range(0));
  const fs::path dir = Folder("open");
  const std::span<const md::PrefKey> keys =
      kind == kLimit ? std::span<const md::PrefKey>() : md::keys::kStoredKeys;
  {
    md::PreferenceStore s;
    s.Open(dir, keys);
    Fill(s, kind);
    s.Save();
  }
  for (auto _ : state) {
    md::PreferenceStore s;
    if (!s.Open(dir, keys)) state.SkipWithError("the open failed");
    benchmark::DoNotOptimize(s.size());
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_Open)->Arg(kGame)->Arg(kAllowance)->Arg(kLimit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
