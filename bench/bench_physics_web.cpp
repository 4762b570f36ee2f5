// bench_physics's pile and column rows as a plain program, so the same rows
// run as WebAssembly under node (scripts/bench-web) and natively beside them:
// 2000 balls, one thread, the solver at 4 lanes (the browser's width), sleeping
// off. Each row settles 500 steps, then times 100 single steps; it prints the
// median and the worst step, and a hash of every ball's position after the
// run (the same hash on both sides: the same physics bit for bit).
//
//   bench_physics_web [BALLS]     one JSON line per row
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/scenes.h"
#include "engine/physics/simd.h"

using namespace md::physics;
using namespace md::physics::scenes;

namespace {

constexpr int kSettleSteps = 500;
constexpr int kTimedSteps = 100;

void Row(const char* name, const Scene& scene) {
  WorldDef def;
  def.sleeping = false;
  def.lanes = 4;
  OurScene ours(scene, def);
  for (int i = 0; i < kSettleSteps; ++i) ours.Step();
  std::vector<double> ms;
  for (int i = 0; i < kTimedSteps; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    ours.Step();
    ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::vector<double> s = ms;
  std::sort(s.begin(), s.end());
  std::printf(
      "{\"row\": \"%s\", \"balls\": %zu, \"simd\": \"%s\", \"ms_per_step\": %.4f, \"worst_ms\": "
      "%.4f, "
      "\"position_hash\": \"%016llx\"}\n",
      name, scene.balls.size(), simd::PathName(), s[s.size() / 2], s.back(),
      static_cast<unsigned long long>(PositionHash(ours)));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int n = 2000;
  if (argc > 2 || (argc == 2 && (n = std::atoi(argv[1])) <= 0)) {
    std::fprintf(stderr,
                 "usage: bench_physics_web [BALLS]  (BALLS a positive number, default 2000)\n");
    return 2;
  }
  Row("pile", Pile(n));
  Row("column", Column(n));
  return 0;
}
