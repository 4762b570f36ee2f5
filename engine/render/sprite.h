#pragma once
// Sprites: a rectangle of a texture with an optional nine-slice border, for
// UI images. Built-in sprites are drawn by code into one atlas texture
// ("RoundedRect", "Pill", "Circle", "Ring", "Square", "Star", "Coin", "Hand",
// "Gear", "Speaker", "Vibrate", "Bag", "Arrow", "Check", "Cross", "Play",
// "Lock", "Heart", "Glow", "Gift", "Crown"), so a HUD made of them draws in
// few calls. A PNG path is a sprite of the whole file; a scene's "sprites"
// section names file sprites with borders:
//
//   "sprites": {"Panel": {"file": "assets/ui/panel.png", "border": [24, 24, 24, 24]}}
#include <glm/glm.hpp>

#include <string>
#include <vector>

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
  Sprite* Add(const Sprite& s);
  bool UsesTexture(const Texture* t) const;
  // The atlas of the built-in sprites (made on first use).
  Texture* atlas();

 private:
  void BuildAtlas();
  std::vector<std::unique_ptr<Sprite>> sprites_;
  Texture* atlas_ = nullptr;
};

const std::vector<std::string>& BuiltInSpriteNames();

template <>
struct FieldCodec<Sprite*> {
  static void Read(const json& j, Sprite*& out, FieldContext& ctx);
};

}  // namespace md
