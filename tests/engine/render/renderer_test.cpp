// The renderer on a real GL context (SDL's offscreen driver with software
// GL): the shaders built from their files, a frame's draw groups, the groups
// of meshes no longer shown released, and trails drawn as few quads as their
// shape allows.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "engine/render/renderer.h"
#include "support/engine_fixture.h"

namespace md {
namespace {

class RendererTest : public test::EngineTest {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    // The software GL driver of SDL's offscreen video keeps allocations to
    // the end of the process, from calls all through the test, and is gone
    // (unloaded) when the leak checker would name them. Leaks are not
    // checked in this test; the presentation smoke tests check the
    // renderer's under the X server's driver.
    __lsan_disable();
#endif
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no video: " << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    window_ = SDL_CreateWindow("test", 0, 0, 270, 480, SDL_WINDOW_OPENGL);
    gl_ = window_ ? SDL_GL_CreateContext(window_) : nullptr;
    if (!gl_) GTEST_SKIP() << "no GL context: " << SDL_GetError();
  }
  void TearDown() override {
    Renderer::Get().ShutdownGraphics();
    if (gl_) SDL_GL_DeleteContext(gl_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
  }
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
};

TEST_F(RendererTest, BuildsItsShadersAndReleasesTheGroupsOfMeshesNoLongerShown) {
  Renderer& r = Renderer::Get();
  std::string err;
  ASSERT_TRUE(r.InitGraphics(&err)) << err;
  r.SetDrawableSize(270, 480);
  ASSERT_TRUE(engine.LoadSceneFromJson(R"({
    "materials": {"Red": {"_Color": "#ff0000"}, "Blue": {"_Color": "#0000ff"}},
    "objects": [
      {"name": "Camera", "tag": "MainCamera", "transform": {"position": [0, 0, -10]},
       "components": [{"type": "Camera"}]},
      {"name": "Light", "components": [{"type": "Light"}]},
      {"name": "Box", "components": [{"type": "MeshRenderer", "mesh": "Box", "material": "Red"}]},
      {"name": "Ball", "transform": {"position": [2, 0, 0]},
       "components": [{"type": "MeshRenderer", "mesh": "Sphere", "material": "Blue"}]},
      {"name": "Spare", "transform": {"position": [-2, 0, 0]},
       "components": [{"type": "MeshRenderer", "mesh": "Box", "material": "Blue"}]}
    ]})"_json,
                                       "look.json", &err))
      << err;
  Frame();
  EXPECT_EQ(r.lastFrame().drawGroups, 3);
  EXPECT_EQ(r.lastFrame().impostors, 1);
  EXPECT_EQ(r.lastFrame().meshInstances, 2);
  const int calls = r.lastFrame().drawCalls;

  // Hidden for a moment, a group keeps its storage; hidden for good, it goes.
  engine.Find("/Spare")->SetActive(false);
  Frames(10);
  EXPECT_EQ(r.lastFrame().drawGroups, 3);
  EXPECT_EQ(r.lastFrame().drawCalls, calls - 1);
  Frames(120);
  EXPECT_EQ(r.lastFrame().drawGroups, 2);
  engine.Find("/Spare")->SetActive(true);
  Frame();
  EXPECT_EQ(r.lastFrame().drawGroups, 3) << "shown again, it is grouped again";
  EXPECT_EQ(r.lastFrame().meshInstances, 2);
}

TEST_F(RendererTest, ATrailFallingStraightIsOneQuadAndABendingOneKeepsItsBends) {
  Renderer& r = Renderer::Get();
  std::string err;
  ASSERT_TRUE(r.InitGraphics(&err)) << err;
  r.SetDrawableSize(270, 480);
  ASSERT_TRUE(engine.LoadSceneFromJson(R"({
    "materials": {"Streak": {"shader": "Particles/Alpha Blended", "_TintColor": "#ff3a6a80"}},
    "objects": [
      {"name": "Camera", "tag": "MainCamera", "transform": {"position": [0, 0, -20]},
       "components": [{"type": "Camera"}]},
      {"name": "Ball", "components": [
        {"type": "TrailRenderer", "time": 0.25, "startWidth": 0.4, "material": "Streak"}]}
    ]})"_json,
                                       "trail.json", &err))
      << err;
  Transform& ball = engine.Find("/Ball")->transform();
  for (int i = 0; i < 20; ++i) {
    ball.SetPosition({0, 4 - 0.3f * float(i), 0});
    Frame();
  }
  EXPECT_EQ(r.lastFrame().quads, 1) << "a dozen points on one line";
  for (int i = 0; i < 20; ++i) {
    const float a = 0.25f * float(i);
    ball.SetPosition({3 * std::cos(a), 3 * std::sin(a), 0});
    Frame();
  }
  EXPECT_GE(r.lastFrame().quads, 8) << "round a circle, each bend stays";
}

}  // namespace
}  // namespace md
