/*
 * Draws UI shapes from signed distances into the cells of one atlas texture and hands out named
 * sprites that cut rectangles from it or from other textures. Registered shapes join a list whose
 * order fixes the cells, so the list has to be complete before BuildAtlas runs. The first Find or
 * atlas call lays out the sprites, while the pixels come later from a generator that walks the
 * same list. Scene fields arrive through the field codec's Read, which tries the scene's own
 * sprite definitions first, then library names, then whole textures.
 */
#include "engine/render/sprite.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "engine/core/scene.h"
#include "engine/render/texture.h"

namespace md {

namespace sdf {

using glm::vec2;

float Len(vec2 p) {
  return std::sqrt(p.x * p.x + p.y * p.y);
}
float Circle(vec2 p, vec2 c, float r) {
  return Len(p - c) - r;
}
float RoundBox(vec2 p, vec2 c, vec2 half, float r) {
  // The radius lies inside `half`, so rounding never makes the box larger. For half 0.9 and r 0.5,
  // the point (0.9, 0) gives q = (0.5, -0.4), a length of 0.5 and a distance of 0: still on the
  // edge.
  const vec2 q = glm::abs(p - c) - half + vec2(r);
  return Len(glm::max(q, vec2(0))) + std::min(std::max(q.x, q.y), 0.f) - r;
}
float Segment(vec2 p, vec2 a, vec2 b, float r) {
  const vec2 pa = p - a, ba = b - a;
  // The clamp turns the nearest point on the endless line into the nearest one on the segment,
  // which rounds the ends. a and b must differ, as their squared distance is the divisor.
  const float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.f, 1.f);
  return Len(pa - ba * h) - r;
}
// Signed distance to a simple polygon (negative inside).
float Polygon(vec2 p, const std::vector<vec2>& v) {
  // d stays a squared distance until the single square root at the end. v needs at least one
  // corner, and neighbouring corners must differ.
  float d = glm::dot(p - v[0], p - v[0]);
  float s = 1;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    const vec2 e = v[j] - v[i], w = p - v[i];
    const vec2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.f, 1.f);
    d = std::min(d, glm::dot(b, b));
    const bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
    // Each edge that crosses the horizontal line through p on one side of it flips the sign, so an
    // odd count means inside. Rising and falling edges are both tested, so the corners may run
    // either way round.
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}
std::vector<vec2> StarPoints(int n, float ro, float ri, float rot) {
  std::vector<vec2> v;
  for (int i = 0; i < 2 * n; ++i) {
    // Even corners are outer and odd ones inner. For n = 5 that makes 10 corners, 36 degrees
    // apart, the first an outer one at angle `rot`.
    const float a = rot + 3.14159265f * i / n, r = (i % 2) ? ri : ro;
    v.push_back({std::cos(a) * r, std::sin(a) * r});
  }
  return v;
}

}  // namespace sdf

namespace {

using glm::vec2;
using namespace sdf;

constexpr int kCell = 128;
constexpr int kAtlas = 1024;

std::vector<SpriteShape>& Registered() {
  static std::vector<SpriteShape> r;
  return r;
}
// Closes registration: a shape added after BuildAtlas has run would have a name but no sprite.
bool g_atlasMade = false;

std::vector<SpriteShape> Shapes() {
  std::vector<SpriteShape> s;
  s.push_back({"Square",
               [](vec2 p, float&) {
                 return RoundBox(p, {0, 0}, {0.9f, 0.9f}, 0.f);
               },
               {8, 8, 8, 8}});
  // A border must reach past the curve of the corner. A cell unit is 64 pixels, so the box starts
  // 6.4 pixels in and its 0.5 radius ends at 38.4, inside the 44. The pill's curve runs to the
  // middle of the cell, and its 63 leaves two pixels to stretch.
  s.push_back({"RoundedRect",
               [](vec2 p, float&) {
                 return RoundBox(p, {0, 0}, {0.9f, 0.9f}, 0.5f);
               },
               {44, 44, 44, 44}});
  s.push_back({"Pill",
               [](vec2 p, float&) {
                 return RoundBox(p, {0, 0}, {0.9f, 0.9f}, 0.9f);
               },
               {63, 63, 63, 63}});
  s.push_back({"Circle", [](vec2 p, float&) { return Circle(p, {0, 0}, 0.9f); }});
  s.push_back({"Ring", [](vec2 p, float&) { return std::abs(Len(p) - 0.78f) - 0.12f; }});
  s.insert(s.end(), Registered().begin(), Registered().end());
  return s;
}

}  // namespace

namespace {
std::vector<std::string>& Names() {
  static std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (auto& s : Shapes()) n.push_back(s.name);
    return n;
  }();
  return names;
}
}  // namespace

void RegisterSpriteShape(SpriteShape shape) {
  // Names() fills itself from Shapes() on its first call, so it has to run before the shape joins
  // Registered(); otherwise the new name would be listed twice.
  std::vector<std::string>& names = Names();
  if (shape.name.empty() || !shape.fn)
    throw std::logic_error("sprite shape '" + shape.name + "': needs a name and a shape");
  if (std::find(names.begin(), names.end(), shape.name) != names.end())
    throw std::logic_error("sprite shape '" + shape.name + "' registered twice");
  if (g_atlasMade)
    throw std::logic_error("sprite shape '" + shape.name +
                           "' registered after the atlas was drawn");
  // The atlas has 8 x 8 = 64 cells; the engine's five shapes leave 59 for the program.
  if (int(names.size()) >= (kAtlas / kCell) * (kAtlas / kCell))
    throw std::logic_error("sprite shape '" + shape.name + "': the atlas is full");
  names.push_back(shape.name);
  Registered().push_back(std::move(shape));
}

const std::vector<std::string>& BuiltInSpriteNames() {
  return Names();
}

SpriteLibrary& SpriteLibrary::Get() {
  static SpriteLibrary lib;
  return lib;
}

Texture* SpriteLibrary::atlas() {
  if (!atlas_) BuildAtlas();
  return atlas_;
}

void SpriteLibrary::BuildAtlas() {
  g_atlasMade = true;
  auto tex = std::make_unique<Texture>("ui-atlas", kAtlas, kAtlas);
  tex->repeat = false;
  // Mip 3 is 16 pixels a cell; smaller ones would blend neighbouring cells.
  tex->maxMipLevel = 3;
  // The shapes are drawn when the renderer first needs the atlas.
  tex->SetGenerator([](Texture& t) {
    // A new texture starts with every byte at 255, so cells without a shape would otherwise show
    // as opaque white.
    std::fill(t.pixels().begin(), t.pixels().end(), 0);
    const std::vector<SpriteShape> shapes = Shapes();
    const int perRow = kAtlas / kCell;
    for (size_t i = 0; i < shapes.size(); ++i) {
      const int cx = int(i) % perRow, cy = int(i) / perRow;
      const SpriteShape& sh = shapes[i];
      for (int y = 0; y < kCell; ++y) {
        for (int x = 0; x < kCell; ++x) {
          // Samples at pixel centres, so p runs from about -0.992 to 0.992 across a cell.
          const vec2 p((x + 0.5f) / kCell * 2 - 1, (y + 0.5f) / kCell * 2 - 1);
          float shade = 1;
          const float d = sh.fn(p, shade);
          float a;
          // A glow is opaque at distance 0, a quarter opaque at 0.475 and gone at 0.95. An edge
          // turns the distance into pixels (64 to a unit) and fades over one pixel, with alpha 0.5
          // right on the outline.
          if (sh.glow)
            a = std::pow(std::clamp(1 - d / 0.95f, 0.f, 1.f), 2.f);
          else
            a = std::clamp(0.5f - d * kCell * 0.5f, 0.f, 1.f);
          t.SetPixel(cx * kCell + x, cy * kCell + y, Color(shade, shade, shade, a));
        }
      }
    }
  });
  const std::vector<SpriteShape> shapes = Shapes();
  const int perRow = kAtlas / kCell;
  atlas_ = TextureLibrary::Get().Add(std::move(tex));
  for (size_t i = 0; i < shapes.size(); ++i) {
    const int cx = int(i) % perRow, cy = int(i) / perRow;
    Sprite s;
    s.name = shapes[i].name;
    s.texture = atlas_;
    // Shape 9 sits in column 1, row 1, which gives 0.125, 0.125, 0.25, 0.25. The cell arithmetic
    // must match the generator's.
    s.uv = {float(cx * kCell) / kAtlas, float(cy * kCell) / kAtlas,
            float((cx + 1) * kCell) / kAtlas, float((cy + 1) * kCell) / kAtlas};
    s.size = {kCell, kCell};
    s.border = shapes[i].border;
    // A sprite added under an atlas name before the atlas was made stays.
    if (!sprites_.Contains(s.name)) sprites_.Insert(s.name, std::make_unique<Sprite>(s));
  }
}

Sprite* SpriteLibrary::Add(const Sprite& s) {
  if (Sprite* e = sprites_.Find(s.name)) {
    *e = s;
    return e;
  }
  return sprites_.Insert(s.name, std::make_unique<Sprite>(s));
}

bool SpriteLibrary::UsesTexture(const Texture* t) const {
  return sprites_.FindIf([&](const Sprite& s) { return s.texture == t; }) != nullptr;
}

// The atlas comes first so that a built-in sprite wins over a texture of the same name. A texture
// found by name is stored as a sprite, so the next call stops at the sprite lookup.
Sprite* SpriteLibrary::Find(const std::string& name) {
  if (!atlas_) BuildAtlas();
  if (Sprite* s = sprites_.Find(name)) return s;
  if (Texture* t = TextureLibrary::Get().Find(name)) {
    Sprite s;
    s.name = name;
    s.texture = t;
    s.size = {t->width(), t->height()};
    return Add(s);
  }
  return nullptr;
}

namespace {

const json* SpriteDef(const json& doc, const std::string& name) {
  return FindSectionDef(doc, "sprites", name);
}

}  // namespace

void RegisterSpriteSection() {
  DeclareNamedSection("sprites", [](const SectionEntry& e) {
    const json& def = e.def;
    if (!def.is_object() || !def.contains("texture"))
      e.Fail("expected {\"texture\": ..., \"border\": [l, b, r, t]}");
    for (auto& [k, v] : def.items()) {
      if (k == "texture") {
        if (!v.is_string()) e.Fail("texture: expected a texture name or .png path");
      } else if (k == "border" || k == "rect") {
        // The field codec's Read indexes these four elements without checking them.
        if (!v.is_array() || v.size() != 4) e.Fail(k + ": expected four numbers");
        for (auto& n : v)
          if (!n.is_number()) e.Fail(k + ": expected four numbers");
      } else {
        e.Fail("unknown key '" + k + "' (texture, border, rect)");
      }
    }
  });
}

void FieldCodec<Sprite*>::Read(const json& j, Sprite*& out, FieldContext& ctx) {
  out = nullptr;
  std::string name;
  if (!ctx.AssetName(j, "sprite", name)) return;
  const json* def = SpriteDef(ctx.document(), name);
  const auto& builtIn = BuiltInSpriteNames();
  std::string why;
  if (!def && std::find(builtIn.begin(), builtIn.end(), name) == builtIn.end() &&
      !TextureNameKnown(ctx.document(), name, &why))
    ctx.Fail("unknown sprite '" + name + "' (not built in, not in \"sprites\", not a texture)");
  if (!def) {
    // Validation checks names only and leaves the field null, so that no texture is built or
    // loaded for it.
    if (ctx.validating()) {
      out = nullptr;
      return;
    }
    out = SpriteLibrary::Get().Find(name);
    if (!out) {
      // A scene-declared texture used whole as a sprite.
      Texture* t = ResolveTexture(ctx.document(), name);
      Sprite s;
      s.name = name;
      s.texture = t;
      s.size = t ? glm::vec2(t->width(), t->height()) : glm::vec2(1);
      out = SpriteLibrary::Get().Add(s);
    }
    return;
  }
  const std::string texName = (*def)["texture"].get<std::string>();
  if (!TextureNameKnown(ctx.document(), texName, &why)) ctx.Fail("sprite '" + name + "': " + why);
  if (ctx.validating()) {
    out = nullptr;
    return;
  }
  Texture* t = ResolveTexture(ctx.document(), texName);
  Sprite s;
  s.name = name;
  s.texture = t;
  const float w = t ? float(t->width()) : 1.f, h = t ? float(t->height()) : 1.f;
  glm::vec4 rect(0, 0, w, h);
  if (def->contains("rect")) {
    const json& r = (*def)["rect"];
    rect = {r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>()};
  }
  // rect holds x, y, width and height in pixels, with z and w as the sizes. In a 256 x 128
  // texture, [64, 32, 128, 64] gives 0.25, 0.25, 0.75, 0.75.
  s.uv = {rect.x / w, rect.y / h, (rect.x + rect.z) / w, (rect.y + rect.w) / h};
  s.size = {rect.z, rect.w};
  if (def->contains("border")) {
    const json& b = (*def)["border"];
    s.border = {b[0].get<float>(), b[1].get<float>(), b[2].get<float>(), b[3].get<float>()};
  }
  // Reading the same definition again overwrites the sprite in place, so pointers given out
  // earlier stay valid and see the new values.
  out = SpriteLibrary::Get().Add(s);
}

}  // namespace md
