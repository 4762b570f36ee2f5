#pragma once
// Lists of textured quads drawn after the meshes: trails, particles, texts and
// images. Consecutive quads that share textures, blending and clipping merge
// into one command, which is one draw call.
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "engine/core/color.h"

namespace md {

class Texture;

enum class BlendMode : uint8_t { Alpha, Additive };
// How the quad's texture is read: an RGBA sprite, a font's distance field, or
// no texture at all (the colour alone).
enum class QuadMode : uint8_t { Sprite = 0, Font = 1, Solid = 2 };

inline uint32_t PackColor(const Color& c) {
  auto b = [](float v) { return uint32_t(v <= 0 ? 0 : v >= 1 ? 255 : v * 255.f + 0.5f); };
  return b(c.r) | (b(c.g) << 8) | (b(c.b) << 16) | (b(c.a) << 24);
}

struct DrawVertex {
  glm::vec3 pos;
  glm::vec2 uv;
  uint32_t color;      // RGBA8
  uint32_t outline;    // RGBA8, font quads
  float mode;          // QuadMode
  float outlineWidth;  // in distance-field units, font quads
};

struct DrawCommand {
  Texture* texture = nullptr;  // sprite texture
  Texture* font = nullptr;     // distance-field atlas
  BlendMode blend = BlendMode::Alpha;
  glm::ivec4 scissor{0, 0, -1, -1};  // pixels (x, y, w, h); w < 0: none
  uint32_t firstQuad = 0;
  uint32_t quadCount = 0;
};

// Every quad is four vertices in the order of `DrawList::Quad`, drawn as the
// two triangles (0, 1, 2) and (0, 2, 3); the renderer keeps that index
// pattern in one buffer that never changes, so a list carries no indices.
class DrawList {
 public:
  void Clear() {
    vertices.clear();
    commands.clear();
  }
  // Corners in order bottom-left, bottom-right, top-right, top-left.
  void Quad(const glm::vec3 p[4], const glm::vec2 uv[4], uint32_t color, Texture* tex,
            QuadMode mode, BlendMode blend = BlendMode::Alpha, uint32_t outline = 0,
            float outlineWidth = 0) {
    const uint32_t colors[4] = {color, color, color, color};
    Quad(p, uv, colors, tex, mode, blend, outline, outlineWidth);
  }
  // The same with a colour per corner, blended across the quad.
  void Quad(const glm::vec3 p[4], const glm::vec2 uv[4], const uint32_t colors[4], Texture* tex,
            QuadMode mode, BlendMode blend = BlendMode::Alpha, uint32_t outline = 0,
            float outlineWidth = 0) {
    DrawCommand* cmd = commands.empty() ? nullptr : &commands.back();
    const bool fits = cmd && cmd->blend == blend && cmd->scissor == scissor &&
                      (mode == QuadMode::Solid ||
                       (mode == QuadMode::Sprite && (!cmd->texture || cmd->texture == tex)) ||
                       (mode == QuadMode::Font && (!cmd->font || cmd->font == tex)));
    if (!fits) {
      commands.push_back(DrawCommand{});
      cmd = &commands.back();
      cmd->blend = blend;
      cmd->scissor = scissor;
      cmd->firstQuad = quadCount();
    }
    if (mode == QuadMode::Sprite) cmd->texture = tex;
    if (mode == QuadMode::Font) cmd->font = tex;
    for (int i = 0; i < 4; ++i)
      vertices.push_back(
          DrawVertex{p[i], uv[i], colors[i], outline, float(int(mode)), outlineWidth});
    ++cmd->quadCount;
  }
  uint32_t quadCount() const { return uint32_t(vertices.size() / 4); }
  // Clipping applied to the quads added from now on.
  glm::ivec4 scissor{0, 0, -1, -1};

  std::vector<DrawVertex> vertices;
  std::vector<DrawCommand> commands;
};

}  // namespace md
