// The renderer on a real GL context (SDL's offscreen driver with software
// GL): the shaders built from their files, a frame's draw groups, the groups
// of meshes no longer shown released, balls meeting what they touch and
// what stands in front of them, and trails drawn as few quads as their
// shape allows; a lost context rebuilt on a new one draws the same frame.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "engine/render/camera.h"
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

// The frame's pixel at a point of the world (a lit red or blue surface is
// told by its strongest channel).
enum class Seen { Red, Blue, Sky };
Seen SeenAt(const glm::vec3& world) {
  const glm::vec3 px = Camera::main()->WorldToScreenPoint(world);
  uint8_t c[4] = {};
  glReadPixels(GLint(px.x), GLint(px.y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, c);
  if (c[0] > c[1] + 40 && c[0] > c[2] + 40) return Seen::Red;
  if (c[2] > c[0] + 40 && c[2] > c[1] + 40) return Seen::Blue;
  return Seen::Sky;
}

TEST_F(RendererTest, BallsCoverWhatTheyTouchAndHideBehindWhatStandsInFront) {
  Renderer& r = Renderer::Get();
  std::string err;
  ASSERT_TRUE(r.InitGraphics(&err)) << err;
  r.SetDrawableSize(270, 480);
  // Seen from above, in front and to the left: a blue ball resting on a red floor and
  // leaning on a red wall at its right; above the floor, a red ball behind
  // it at its left and a red post in front of a third ball.
  ASSERT_TRUE(engine.LoadSceneFromJson(R"({
    "materials": {"Red": {"_Color": "#ff0000"}, "Blue": {"_Color": "#0000ff"}},
    "objects": [
      {"name": "Camera", "tag": "MainCamera", "transform": {"position": [-3, 3, -6], "rotation": [24.09, 26.57, 0]},
       "components": [{"type": "Camera", "fieldOfView": 60, "backgroundColor": "#101010"}]},
      {"name": "Light", "transform": {"rotation": [50, -30, 0]}, "components": [{"type": "Light"}]},
      {"name": "Floor", "transform": {"position": [0, -1, 0], "scale": [8, 1, 8]},
       "components": [{"type": "MeshRenderer", "mesh": "Box", "material": "Red"}]},
      {"name": "Wall", "transform": {"position": [1, 0, 0]},
       "components": [{"type": "MeshRenderer", "mesh": "Box", "material": "Red"}]},
      {"name": "Ball", "components": [{"type": "MeshRenderer", "mesh": "Sphere", "material": "Blue"}]},
      {"name": "Behind", "transform": {"position": [-0.6, 0.3, 1.2]},
       "components": [{"type": "MeshRenderer", "mesh": "Sphere", "material": "Red"}]},
      {"name": "Post", "transform": {"position": [-1.2, 0, -2.4], "scale": [0.3, 1, 0.3]},
       "components": [{"type": "MeshRenderer", "mesh": "Box", "material": "Red"}]},
      {"name": "Hidden", "transform": {"position": [-1.2, 0.3, -1.5]},
       "components": [{"type": "MeshRenderer", "mesh": "Sphere", "material": "Blue"}]}
    ]})"_json,
                                       "touch.json", &err))
      << err;
  Frame();
  ASSERT_EQ(r.lastFrame().impostors, 3);
  const glm::vec3 camPos(-3, 3, -6);
  // Points of a ball's surface, facing the camera, `k` of the way out from
  // the middle of its outline towards `side`.
  auto onBall = [&](glm::vec3 c, glm::vec3 side, float k) {
    const glm::vec3 toCam = glm::normalize(camPos - c);
    const glm::vec3 s = glm::normalize(side - glm::dot(side, toCam) * toCam);
    return c + 0.5f * (toCam * std::sqrt(1 - k * k) + s * k);
  };
  // Low on the ball, just above where it rests, and at its right just
  // before the wall: the ball, not the floor or the wall behind it there.
  for (float k : {0.3f, 0.6f, 0.85f, 0.95f}) {
    EXPECT_EQ(SeenAt(onBall({0, 0, 0}, {0, -1, 0}, k)), Seen::Blue) << "low, " << k;
    EXPECT_EQ(SeenAt(onBall({0, 0, 0}, {1, 0, 0}, k)), Seen::Blue) << "right, " << k;
  }
  // The floor and the wall where no ball is in front.
  EXPECT_EQ(SeenAt({0, -0.5f, -1.2f}), Seen::Red);
  EXPECT_EQ(SeenAt({0.5f, 0.3f, -0.45f}), Seen::Red);
  // The ball behind shows beside the front one, not across it.
  EXPECT_EQ(SeenAt(onBall({-0.6f, 0.3f, 1.2f}, {-1, 0, 0}, 0.7f)), Seen::Red);
  for (float k : {0.5f, 0.8f, 0.95f})
    EXPECT_EQ(SeenAt(onBall({0, 0, 0}, {-1, 1, 0}, k)), Seen::Blue) << "upper left, " << k;
  // The post hides the ball behind it; the ball shows on either side.
  EXPECT_EQ(SeenAt({-1.2f, 0.3f, -2.55f}), Seen::Red);
  EXPECT_EQ(SeenAt(onBall({-1.2f, 0.3f, -1.5f}, {-1, 0, 0}, 0.8f)), Seen::Blue);
  EXPECT_EQ(SeenAt(onBall({-1.2f, 0.3f, -1.5f}, {1, 0, 0}, 0.8f)), Seen::Blue);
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

namespace md {
namespace {

std::vector<uint8_t> ReadFrame(int w, int h) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  return px;
}

TEST_F(RendererTest, ALostContextIsRebuiltOnTheNextOneAndDrawsTheSameFrame) {
  Renderer& r = Renderer::Get();
  std::string err;
  ASSERT_TRUE(r.InitGraphics(&err)) << err;
  r.SetDrawableSize(270, 480);
  // A textured mesh, a plain one, balls (the impostor buffers) and a screen
  // pass (the quad lists): every kind of GL object the renderer holds.
  ASSERT_TRUE(engine.LoadSceneFromJson(R"({
    "materials": {"Checks": {"_Color": "#ffffff", "_MainTex": "checker"}, "Blue": {"_Color": "#2040ff"}},
    "objects": [
      {"name": "Camera", "tag": "MainCamera", "transform": {"position": [0, 1, -6], "rotation": [10, 0, 0]},
       "components": [{"type": "Camera", "backgroundColor": "#101010"}]},
      {"name": "Light", "transform": {"rotation": [50, -30, 0]}, "components": [{"type": "Light"}]},
      {"name": "Floor", "transform": {"position": [0, -1, 0], "scale": [6, 0.5, 6]},
       "components": [{"type": "MeshRenderer", "mesh": "Box", "material": "Checks"}]},
      {"name": "Box", "transform": {"position": [1.2, 0, 0]},
       "components": [{"type": "MeshRenderer", "mesh": "Box", "material": "Blue"}]},
      {"name": "Ball", "transform": {"position": [-1, 0, 0]},
       "components": [{"type": "MeshRenderer", "mesh": "Sphere", "material": "Blue"}]}
    ]})"_json,
                                       "lost.json", &err))
      << err;
  const int pass = r.AddScreenPass(0, [](DrawList& list) {
    const glm::vec3 corners[4] = {{10, 10, 0}, {60, 10, 0}, {60, 40, 0}, {10, 40, 0}};
    const glm::vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    list.Quad(corners, uv, PackColor(Color(1, 0.8f, 0, 1)), nullptr, QuadMode::Solid);
  });
  Frame();
  const std::vector<uint8_t> before = ReadFrame(270, 480);

  // The context goes; nothing draws while it is gone.
  r.LoseGraphics();
  SDL_GL_DeleteContext(gl_);
  gl_ = nullptr;
  EXPECT_FALSE(r.graphicsReady());
  Frames(3);
  // A new one: the same frame again, every mesh and texture uploaded anew.
  gl_ = SDL_GL_CreateContext(window_);
  ASSERT_TRUE(gl_) << SDL_GetError();
  ASSERT_TRUE(r.RestoreGraphics(&err)) << err;
  Frame();
  const std::vector<uint8_t> after = ReadFrame(270, 480);
  r.RemovePass(pass);
  size_t differ = 0;
  for (size_t i = 0; i < before.size(); ++i) differ += before[i] != after[i];
  EXPECT_EQ(differ, 0u) << "of " << before.size() << " bytes";
  // And it is a picture, not one colour: the floor's checks, the box, the ball, the quad.
  std::vector<uint32_t> colours;
  for (size_t i = 0; i < after.size(); i += 4 * 97) {
    const uint32_t c = uint32_t(after[i]) << 16 | uint32_t(after[i + 1]) << 8 | after[i + 2];
    if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
  }
  EXPECT_GT(colours.size(), 8u);
}

}  // namespace
}  // namespace md
