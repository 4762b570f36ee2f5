// Drawing cost: the 2000-ball stress scene (scenes/stress.json: 1200 balls
// piled in the goal cup, 800 falling with trails, the course, the HUD) drawn
// by Mesa's software OpenGL through SDL's offscreen video driver, so no X
// server is involved. Each iteration is one engine frame and its draw, waited
// for until the rasteriser has finished it.
//
//   LP_NUM_THREADS=2 taskset -c 6-7 build/release/bench/bench_render
//
// Variants: the stress scene as it is; without trails; with the balls drawn
// as the popcorn mesh (coarse version when small) instead of sphere
// impostors; and as sphere meshes of 384 triangles without impostors.
//
// Taken on the shared 15-core build machine (Mesa 22.3.6 llvmpipe, LLVM 15,
// two rasteriser threads on two reserved cores, 540 x 960, about 1490 of the
// 2000 balls in view, release build, load average 30-33, which about doubles
// the figures of a quiet machine), medians of six:
//   variant 0  stress as it is          27.7 ms  14 draw calls  1314 quads
//   variant 1  without trails           21.2 ms  13 draw calls    77 quads
// (the same sitting, before the balls' depth by their nearest point: 33.6
// and 24.8 ms).
// docs/performance.md ("Rendering") has the figures before and after and
// where the time goes.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "app/register_types.h"
#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"

namespace {

nlohmann::json StressScene(int variant) {
  std::ifstream in(std::filesystem::path(MD_SOURCE_DIR) / "scenes/stress.json");
  nlohmann::json s = nlohmann::json::parse(in);
  for (auto& o : s["objects"]) {
    const std::string name = o.value("name", "");
    if (name != "BallTemplate" && name != "PileTemplate") continue;
    auto& comps = o["components"];
    for (auto it = comps.begin(); it != comps.end();) {
      if (variant == 1 && (*it)["type"] == "TrailRenderer") {
        it = comps.erase(it);
        continue;
      }
      if ((*it)["type"] == "MeshRenderer" && variant == 2) (*it)["mesh"] = "Popcorn";
      if ((*it)["type"] == "MeshRenderer" && variant == 3) (*it)["mesh"] = "SphereMesh";
      ++it;
    }
  }
  // A sphere of 16 x 12 segments (384 triangles) that is not an impostor.
  s["meshes"]["SphereMesh"] = {{"shape", "Sphere"}, {"size", {1.0001, 1.0001, 1.0001}}};
  return s;
}

void BM_DrawStress(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_Window* w = SDL_CreateWindow("bench", 0, 0, 540, 960, SDL_WINDOW_OPENGL);
  SDL_GLContext gl = w ? SDL_GL_CreateContext(w) : nullptr;
  if (!gl) {
    state.SkipWithError(SDL_GetError());
    SDL_Quit();
    return;
  }
  SDL_GL_SetSwapInterval(0);
  {
    md::VirtualClock clock;
    md::RegisterAllTypes();
    md::RegisterShowcaseTypes();
    md::Engine engine(clock);
    md::Random::Seed(3);
    md::Settings().assetRoot = MD_SOURCE_DIR;
    md::Renderer& r = md::Renderer::Get();
    std::string err;
    if (!r.InitGraphics(&err)) state.SkipWithError(err.c_str());
    r.SetDrawableSize(540, 960);
    if (!engine.LoadSceneFromJson(StressScene(int(state.range(0))), "stress.json", &err))
      state.SkipWithError(err.c_str());
    auto frame = [&] {
      clock.Advance(1.0 / 60.0);
      engine.Frame();
      SDL_GL_SwapWindow(w);
      // The offscreen driver's swap hands the frame to the rasteriser's
      // threads and returns; without waiting here the loop would only time
      // the submission while the frames pile up behind it.
      glFinish();
    };
    for (int i = 0; i < 30; ++i) frame();  // fonts baked, buffers grown
    for (auto _ : state) frame();
    state.counters["draw_calls"] = r.lastFrame().drawCalls;
    state.counters["impostors"] = r.lastFrame().impostors;
    state.counters["mesh_instances"] = r.lastFrame().meshInstances;
    state.counters["quads"] = r.lastFrame().quads;
    state.counters["render_cpu_ms"] = r.lastFrame().cpuMs;
    r.ShutdownGraphics();
  }
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(w);
  SDL_Quit();
}

BENCHMARK(BM_DrawStress)
    ->ArgName("variant")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(240)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
