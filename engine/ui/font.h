#pragma once
// Fonts: TrueType files rasterised by stb_truetype into a single-channel
// distance-field atlas, so one bake draws crisp at every size and can carry
// an outline. Glyphs are baked the first time a text needs them. The bold
// UI font is a setting (UiSettings::fontPath, the <prefix>FONT variable with
// the program's variable prefix, or "font" in a scene's "ui" section), by
// default Debian's DejaVu Sans Bold.
// A font that cannot be read is reported once, naming the file; its texts
// then draw with a small built-in bitmap font.
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/named_library.h"
#include "engine/render/draw_list.h"

namespace md {

class Texture;

struct UiSettings {
  // Empty: the environment's <prefix>FONT, else kDefaultFont.
  static std::string fontPath;
  static constexpr const char* kDefaultFont =
      "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  // The font a text without its own font uses.
  static std::string UiFont();
};

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};
bool ParseTextAnchor(const std::string& s, TextAnchor& out);

struct Glyph {
  glm::vec4 uv{0};      // atlas rectangle (u0, v0, u1, v1)
  glm::vec2 offset{0};  // bottom-left of the quad from the pen, at bake size (y up)
  glm::vec2 size{0};    // quad size at bake size
  float advance = 0;
  bool empty = true;
};

class Font {
 public:
  // Loads the file; on failure `ok()` is false and `error()` says why.
  explicit Font(std::string path);
  ~Font();
  bool ok() const { return info_ != nullptr; }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

  // Metrics at the bake size (scale by fontSize / bakeSize()).
  static constexpr float bakeSize() { return 48.f; }
  float ascent() const { return ascent_; }
  float descent() const { return descent_; }
  float lineHeight() const { return ascent_ - descent_ + lineGap_; }
  const Glyph& GetGlyph(uint32_t codepoint);
  float Kerning(uint32_t a, uint32_t b) const;
  Texture* atlas() const { return atlas_; }
  // One distance-field unit per pixel of the bake, as a fraction of the 0..1
  // range (used to turn an outline width into shader units).
  static constexpr float kSdfPadding = 6.f;

 private:
  bool Bake(uint32_t cp, Glyph& g);
  std::string path_, error_;
  std::vector<uint8_t> data_;
  void* info_ = nullptr;  // stbtt_fontinfo
  float scale_ = 1, ascent_ = 0, descent_ = 0, lineGap_ = 0;
  Texture* atlas_ = nullptr;
  std::unordered_map<uint32_t, Glyph> glyphs_;
  int penX_ = 1, penY_ = 1, rowH_ = 0;
};

class FontLibrary {
 public:
  static FontLibrary& Get();
  // The font at `path` (empty: the setting), loaded once. nullptr when it
  // cannot be read (the error is logged once per path).
  Font* Find(const std::string& path = "");

 private:
  NamedLibrary<Font> fonts_{"font"};  // by path
};

// Decodes UTF-8 (invalid bytes become U+FFFD).
std::vector<uint32_t> DecodeUtf8(const std::string& s);

// Lays out and emits a text into `list`. `toScreen` maps a point of the
// text's local space (y up) to the list's space. `rectMin`/`rectSize` is
// the box in local space; `fontSize` in local units. With `bestFit` the text
// shrinks until it fits. Returns the size the text took; `usedFontSize`, when
// given, receives the font size it was drawn at.
struct TextStyle {
  float fontSize = 48;
  Color color = Color(1, 1, 1, 1);
  TextAnchor alignment = TextAnchor::MiddleCenter;
  bool wrap = true;
  bool bestFit = false;
  float lineSpacing = 1.f;
  Color outlineColor = Color(0, 0, 0, 1);
  float outlineWidth = 0;  // local units
};
glm::vec2 EmitText(DrawList& list, Font* font, const std::string& text, const TextStyle& style,
                   const glm::vec2& rectMin, const glm::vec2& rectSize, const glm::mat4& toScreen,
                   float* usedFontSize = nullptr);

}  // namespace md
