#pragma once
// The renderer: an engine module that draws the frame at the end of each
// engine frame, over OpenGL 3.3 core (shaders in the GLSL ES 3.00 subset).
// It does nothing until InitGraphics() has found a current GL context, so
// headless runs and tests never touch the GPU.
//
// A frame, in order:
//   1) clear to the main camera's background colour
//   2) build the draw groups: the mesh renderers by (mesh, material, tint),
//      culled, into one instance buffer; groups idle for a while are released
//   3) draw the groups, opaque near to far, then transparent far to near;
//      the "Sphere" mesh as sphere impostors (a quad per ball with a
//      per-pixel sphere normal), so 2000 balls are two calls: the balls
//      that may cross a mesh's surface with their depth per pixel, then the
//      others nearest first at the depth of their nearest point, which the
//      depth test rejects before shading when hidden
//   4) trails, particles and the world passes as world-space quads
//   5) screen passes (the UI canvases, the stats overlay)
// The shaders are in engine/render/shaders/, compiled in at build time.
#include <filesystem>
#include <functional>
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/draw_list.h"

namespace md {

class Camera;

class Renderer final : public EngineModule {
 public:
  // The renderer of the current engine (registered with it on first use).
  static Renderer& Get();

  // Needs a current OpenGL 3.3 context; says what is missing otherwise.
  bool InitGraphics(std::string* error);
  void ShutdownGraphics();
  // The context is gone (a browser drops it when memory runs short or the
  // app is in the background): every GL name the renderer and the mesh and
  // texture libraries hold is forgotten, not deleted (they died with it),
  // and nothing is drawn until RestoreGraphics().
  void LoseGraphics();
  // A new or restored context is current: the shaders and buffers are built
  // again, and every mesh and texture (the UI and font atlases among them)
  // uploads again from the copy it keeps when it is next drawn.
  bool RestoreGraphics(std::string* error);
  bool graphicsReady() const { return ready_; }
  // The drawable size in pixels (also sets Screen).
  void SetDrawableSize(int width, int height);

  // Passes that add quads each frame. World passes draw after the meshes,
  // depth tested; screen passes draw last, in pixels (origin bottom-left),
  // in the order of `order`.
  using WorldPass = std::function<void(DrawList&, const Camera&)>;
  using ScreenPass = std::function<void(DrawList&)>;
  int AddWorldPass(WorldPass pass);
  int AddScreenPass(int order, ScreenPass pass);
  void RemovePass(int id);

  // An offset of the view in camera space (screen shake), this frame on.
  void SetViewShake(const glm::vec3& offset) { shake_ = offset; }
  // Writes the back buffer of the last drawn frame as a PNG.
  bool WriteScreenshot(const std::filesystem::path& file, std::string* error);

  struct FrameStats {
    int drawCalls = 0;
    int meshInstances = 0;
    int impostors = 0;
    int quads = 0;
    int drawGroups = 0;  // groups held, drawn this frame or idle
    double cpuMs = 0;
  };
  const FrameStats& lastFrame() const { return stats_; }
  std::string glVersion() const { return glVersion_; }

  void Render();
  void EndFrame() override;
  void UnloadUnusedAssets() override;

 private:
  Renderer() = default;
  struct Impl;
  Impl* impl_ = nullptr;
  bool ready_ = false;
  int width_ = 540, height_ = 960;
  glm::vec3 shake_{0.f};
  FrameStats stats_;
  std::string glVersion_;
  struct Pass {
    int id, order;
    WorldPass world;
    ScreenPass screen;
  };
  std::vector<Pass> passes_;
  int nextPass_ = 1;
};

}  // namespace md
