#pragma once
// Sprites: a rectangle of a texture with an optional nine-slice border, for
// UI images. Built-in sprites are drawn by code into one atlas texture (the
// engine's "Square", "RoundedRect", "Pill", "Circle" and "Ring", then the
// shapes the program registers with RegisterSpriteShape, in that order), so
// a HUD made of them draws in few calls. A PNG path is a sprite of the whole file; a
// scene's "sprites" section names file sprites with borders:
//
//   "sprites": {"Panel": {"file": "assets/ui/panel.png", "border": [24, 24, 24, 24]}}
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/named_library.h"
#include "engine/core/registry.h"

namespace md {

class Texture;

struct Sprite {
  std::string name;
  Texture* texture = nullptr;
  glm::vec4 uv{0, 0, 1, 1};      // u0, v0, u1, v1 (v up)
  glm::vec2 size{1, 1};          // pixels
  glm::vec4 border{0, 0, 0, 0};  // left, bottom, right, top in pixels
  bool sliced() const { return border != glm::vec4(0); }
};

class SpriteLibrary {
 public:
  static SpriteLibrary& Get();
  Sprite* Find(const std::string& name);
  // Adds `s`, or replaces the sprite of the same name (its address stays).
  Sprite* Add(const Sprite& s);
  bool UsesTexture(const Texture* t) const;
  // The atlas of the built-in sprites (made on first use).
  Texture* atlas();

 private:
  void BuildAtlas();
  NamedLibrary<Sprite> sprites_{"sprite"};
  Texture* atlas_ = nullptr;
};

// The names of the atlas sprites (the engine's and the registered ones).
const std::vector<std::string>& BuiltInSpriteNames();

// Signed distances for drawing sprite shapes (negative inside), on a cell
// whose half-size is 1.
namespace sdf {
float Len(glm::vec2 p);
float Circle(glm::vec2 p, glm::vec2 c, float r);
float RoundBox(glm::vec2 p, glm::vec2 c, glm::vec2 half, float r);
float Segment(glm::vec2 p, glm::vec2 a, glm::vec2 b, float r);
float Polygon(glm::vec2 p, const std::vector<glm::vec2>& v);
// The corners of an n-pointed star, outer radius `ro`, inner `ri`.
std::vector<glm::vec2> StarPoints(int n, float ro, float ri, float rot = 1.5707963f);
}  // namespace sdf

// What an atlas cell shows: the signed distance at p (sets a shade, 1 =
// white), a nine-slice border in pixels, and whether the alpha follows the
// distance softly (a glow) instead of an edge.
struct SpriteShape {
  std::string name;
  std::function<float(glm::vec2, float&)> fn;
  glm::vec4 border{0};
  bool glow = false;
};
// Adds an atlas sprite (from the program's registration call, before the
// atlas is first drawn); a name registered twice is a programming error:
// throws std::logic_error.
void RegisterSpriteShape(SpriteShape shape);

template <>
struct FieldCodec<Sprite*> {
  static void Read(const json& j, Sprite*& out, FieldContext& ctx);
};

}  // namespace md
