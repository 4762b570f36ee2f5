/*
 * Turns text into quads: it picks a font file, bakes glyphs on first use as signed distance fields
 * into an atlas per font, and lays out lines inside a rectangle. EmitText decodes the UTF-8,
 * breaks the lines, shrinks them if asked, then fetches glyphs through GetGlyph and adds their
 * quads to the draw list. Glyph metrics are kept in bake-size pixels and scaled at layout, so one
 * baked glyph serves different font sizes. With a null font, which FontLibrary returns for an
 * unusable file, the same layout uses a small built-in bitmap font.
 */
#include "engine/ui/font.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "engine/core/file_read.h"
#include "engine/core/registry.h"
#include "engine/core/runtime.h"
#include "engine/core/scene.h"
#include "engine/render/texture.h"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_easy_font.h>
#include <stb_truetype.h>

namespace md {

std::string UiSettings::fontPath;

std::string UiSettings::UiFont() {
  // The scene's choice wins, then the environment variable, then the default; a variable set to
  // nothing counts as not set.
  if (!fontPath.empty()) return fontPath;
  const std::string var = EnvName("FONT");
  const char* env = var.empty() ? nullptr : std::getenv(var.c_str());
  return env && *env ? env : kDefaultFont;
}

namespace {
// "ui": {"font": "/path/to/Bold.ttf"} chooses the UI font for the scene.
}  // namespace

void RegisterUiSection() {
  DeclareSceneSection(
      "ui",
      [](const json& j, const std::string& file) {
        for (auto& [k, v] : j.items()) {
          if (k != "font") throw SceneError(file + ": ui: unknown key '" + k + "' (font)");
          if (!v.is_string() || v.get<std::string>().empty())
            throw SceneError(file + ": ui.font: expected a file path");
        }
      },
      [](const json& j) {
        // A section without this key leaves the earlier path in place.
        if (j.contains("font")) UiSettings::fontPath = j["font"].get<std::string>();
      });
}

bool ParseTextAnchor(const std::string& s, TextAnchor& out) {
  // The order must match the values of TextAnchor, since the index is cast to it and EmitText
  // splits it into column and row. An unknown name leaves `out` untouched.
  static const char* names[] = {"UpperLeft",  "UpperCenter",  "UpperRight",
                                "MiddleLeft", "MiddleCenter", "MiddleRight",
                                "LowerLeft",  "LowerCenter",  "LowerRight"};
  for (int i = 0; i < 9; ++i) {
    if (s == names[i]) {
      out = TextAnchor(i);
      return true;
    }
  }
  return false;
}

namespace {
constexpr int kAtlasSize = 1024;
// The glyph edge is baked as 128, so the stored value reaches 0 at kSdfPadding pixels outside it.
constexpr float kDistScale = 128.f / Font::kSdfPadding;  // atlas steps per pixel of distance
}  // namespace

Font::Font(std::string path) : path_(std::move(path)) {
  const FileRead read = ReadFileLimited(path_, kAssetFileLimit);
  if (!read.ok()) {
    error_ = read.why;
    return;
  }
  // stb_truetype keeps a pointer to these bytes, not a copy, so data_ must stay unchanged for as
  // long as info_ is used.
  data_.assign(read.text.begin(), read.text.end());
  auto* info = new stbtt_fontinfo;
  const int offset = stbtt_GetFontOffsetForIndex(data_.data(), 0);
  if (data_.empty() || offset < 0 || !stbtt_InitFont(info, data_.data(), offset)) {
    delete info;
    error_ = "not a TrueType font";
    return;
  }
  info_ = info;
  scale_ = stbtt_ScaleForPixelHeight(info, bakeSize());
  int a, d, g;
  stbtt_GetFontVMetrics(info, &a, &d, &g);
  ascent_ = a * scale_;
  descent_ = d * scale_;
  lineGap_ = g * scale_;
  auto tex = std::make_unique<Texture>("font:" + path_, kAtlasSize, kAtlasSize, 1);
  std::fill(tex->pixels().begin(), tex->pixels().end(), 0);
  tex->repeat = false;
  tex->mipmaps = false;
  atlas_ = TextureLibrary::Get().Add(std::move(tex));
}

Font::~Font() {
  delete static_cast<stbtt_fontinfo*>(info_);
}

// Fills the atlas in rows from left to right: a glyph that would pass the right edge starts a new
// row above the tallest glyph of the current one. Returns false when there is no height left, with
// only the advance set.
bool Font::Bake(uint32_t cp, Glyph& g) {
  auto* info = static_cast<stbtt_fontinfo*>(info_);
  int adv = 0, lsb = 0;
  stbtt_GetCodepointHMetrics(info, int(cp), &adv, &lsb);
  g.advance = adv * scale_;
  int w = 0, h = 0, xoff = 0, yoff = 0;
  unsigned char* sdf = stbtt_GetCodepointSDF(info, scale_, int(cp), int(kSdfPadding), 128,
                                             kDistScale, &w, &h, &xoff, &yoff);
  if (!sdf) {
    g.empty = true;  // a space
    return true;
  }
  if (penX_ + w + 1 > kAtlasSize) {
    penX_ = 1;
    penY_ += rowH_ + 1;
    rowH_ = 0;
  }
  if (penY_ + h + 1 > kAtlasSize) {
    stbtt_FreeSDF(sdf, nullptr);
    static bool warned = false;
    if (!warned)
      spdlog::warn("font {}: the glyph atlas is full; further characters are not drawn", path_);
    warned = true;
    return false;
  }
  auto& px = atlas_->pixels();
  for (int y = 0; y < h; ++y) {
    // The bitmap runs top-down; the atlas bottom-up.
    const int ay = penY_ + (h - 1 - y);
    std::copy_n(sdf + size_t(y) * size_t(w), w,
                px.data() + size_t(ay) * kAtlasSize + size_t(penX_));
  }
  stbtt_FreeSDF(sdf, nullptr);
  // At penX_ = 1 a glyph 30 wide spans u from 1/1024 to 31/1024 and the next starts at 32; the
  // free texel between them keeps filtering from picking up a neighbour.
  g.uv = {float(penX_) / kAtlasSize, float(penY_) / kAtlasSize, float(penX_ + w) / kAtlasSize,
          float(penY_ + h) / kAtlasSize};
  // stb measures yoff downwards from the baseline to the bitmap's top, while the layout has y up
  // and wants the bottom: yoff = -40 with h = 50 gives -10, ten pixels below the baseline.
  g.offset = {float(xoff), float(-(yoff + h))};
  g.size = {float(w), float(h)};
  g.empty = false;
  penX_ += w + 1;
  rowH_ = std::max(rowH_, h);
  atlas_->Apply();
  return true;
}

const Glyph& Font::GetGlyph(uint32_t cp) {
  auto it = glyphs_.find(cp);
  if (it != glyphs_.end()) return it->second;
  Glyph g;
  if (ok()) {
    auto* info = static_cast<stbtt_fontinfo*>(info_);
    // Characters the font lacks share the baked '?'. Excluding '?' itself ends the recursion when
    // the font lacks that too.
    if (cp != '?' && stbtt_FindGlyphIndex(info, int(cp)) == 0) {
      const Glyph& q = GetGlyph('?');
      return glyphs_.emplace(cp, q).first->second;
    }
    // The result is cached even if the atlas was full, so a failed glyph is not rasterised again
    // on each draw.
    Bake(cp, g);
  }
  return glyphs_.emplace(cp, g).first->second;
}

float Font::Kerning(uint32_t a, uint32_t b) const {
  if (!ok()) return 0;
  return stbtt_GetCodepointKernAdvance(static_cast<stbtt_fontinfo*>(info_), int(a), int(b)) *
         scale_;
}

FontLibrary& FontLibrary::Get() {
  static FontLibrary lib;
  return lib;
}

Font* FontLibrary::Find(const std::string& path) {
  const std::string p = path.empty() ? UiSettings::UiFont() : path;
  Font* font = fonts_.Find(p);
  if (!font) {
    auto f = std::make_unique<Font>(p);
    if (!f->ok()) {
      const std::string var = EnvName("FONT");
      spdlog::error(
          "font '{}': {}; texts are drawn with the small built-in font instead (install the "
          "fonts-dejavu-core package, or {} to a .ttf file)",
          p, f->error(), var.empty() ? "set the UI font" : "set $" + var);
    }
    // A font that failed to load is stored as well, so later lookups of the same path find it and
    // return null without another read and error message.
    font = fonts_.Insert(p, std::move(f));
  }
  return font->ok() ? font : nullptr;
}

std::vector<uint32_t> DecodeUtf8(const std::string& s) {
  std::vector<uint32_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t cp;
    if (c < 0x80)
      n = 0, cp = c;
    else if ((c >> 5) == 6)
      n = 1, cp = c & 0x1F;
    else if ((c >> 4) == 14)
      n = 2, cp = c & 0x0F;
    else if ((c >> 3) == 30)
      n = 3, cp = c & 0x07;
    else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // A sequence cut off by the end of the text, or with a wrong continuation byte, yields one
    // U+FFFD and skips one byte only, so decoding picks up again at the next valid start. For E2
    // 82 AC, cp goes 2, 130, 8364 (U+20AC).
    bool bad = n > 0 && i + n >= s.size();
    for (size_t k = 1; !bad && k <= n; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 2)
        bad = true;
      else
        cp = (cp << 6) | (cc & 0x3F);
    }
    if (bad) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += n + 1;
  }
  return out;
}

namespace {

struct Line {
  std::vector<uint32_t> cps;
  float width = 0;
};

float Advance(Font* font, uint32_t cp, float s) {
  if (!font) {
    char one[2] = {cp < 128 && cp >= 32 ? char(cp) : '?', 0};
    return float(stb_easy_font_width(one)) * s;
  }
  return font->GetGlyph(cp).advance * s;
}

// Adds kerning between pairs but not after the last character, as EmitText does when it moves the
// pen, so alignment matches what is drawn.
float LineWidth(Font* font, const std::vector<uint32_t>& cps, float s) {
  float w = 0;
  for (size_t i = 0; i < cps.size(); ++i) {
    w += Advance(font, cps[i], s);
    if (font && i + 1 < cps.size()) w += font->Kerning(cps[i], cps[i + 1]) * s;
  }
  return w;
}

// Breaks at newlines, and at spaces when a line would pass `maxWidth`.
std::vector<Line> BreakLines(Font* font, const std::vector<uint32_t>& text, float s, float maxWidth,
                             bool wrap) {
  // There is always at least one line, so empty text still has a height of one line.
  std::vector<Line> lines(1);
  std::vector<uint32_t> word;
  auto flushWord = [&] {
    if (word.empty()) return;
    Line& cur = lines.back();
    std::vector<uint32_t> trial = cur.cps;
    trial.insert(trial.end(), word.begin(), word.end());
    // A word wider than the rectangle is not split: on an empty line it is placed whole and
    // overflows. On a break, the spaces before it are dropped so that they do not shift centred or
    // right-aligned text.
    if (wrap && !cur.cps.empty() && LineWidth(font, trial, s) > maxWidth + 0.01f) {
      while (!cur.cps.empty() && cur.cps.back() == ' ') cur.cps.pop_back();
      lines.push_back(Line{word, 0});
    } else {
      cur.cps = std::move(trial);
    }
    word.clear();
  };
  for (uint32_t cp : text) {
    if (cp == '\n') {
      flushWord();
      lines.push_back(Line{});
    } else if (cp == ' ') {
      flushWord();
      lines.back().cps.push_back(' ');
    } else {
      word.push_back(cp);
    }
  }
  flushWord();
  for (auto& l : lines) l.width = LineWidth(font, l.cps, s);
  return lines;
}

}  // namespace

glm::vec2 EmitText(DrawList& list, Font* font, const std::string& text, const TextStyle& style,
                   const glm::vec2& rectMin, const glm::vec2& rectSize, const glm::mat4& toScreen,
                   float* usedFontSize) {
  const std::vector<uint32_t> cps = DecodeUtf8(text);
  float fontSize = style.fontSize;
  const float unit = font ? Font::bakeSize() : 10.f;
  const float lineH = font ? font->lineHeight() : 10.f;
  std::vector<Line> lines;
  float s = 0, height = 0, width = 0;
  // Best fit lays the text out again at each size, as smaller text may break differently: 50, 46,
  // 42.32 and so on. The attempt limit ends the search when nothing fits, for example in a
  // rectangle of zero size.
  for (int attempt = 0; attempt < 40; ++attempt) {
    s = fontSize / unit;
    lines = BreakLines(font, cps, s, rectSize.x, style.wrap);
    // Spacing applies between lines only: three lines of 20 with lineSpacing 1.5 take 2 * 30 + 20
    // = 80.
    height = lineH * s * style.lineSpacing * float(lines.size() - 1) + lineH * s;
    width = 0;
    for (auto& l : lines) width = std::max(width, l.width);
    if (!style.bestFit || (height <= rectSize.y + 0.01f && width <= rectSize.x + 0.01f)) break;
    fontSize *= 0.92f;
  }
  if (usedFontSize) *usedFontSize = fontSize;
  // MiddleRight is 5, which gives column 2 and row 1.
  const int col = int(style.alignment) % 3, row = int(style.alignment) / 3;
  // y points up, so `top` is the upper edge of the text block: in a rectangle from 0 to 100, a
  // centred block of height 40 runs from 70 down to 30.
  const float top = row == 0   ? rectMin.y + rectSize.y
                    : row == 1 ? rectMin.y + (rectSize.y + height) * 0.5f
                               : rectMin.y + height;
  const uint32_t color = PackColor(style.color);
  const uint32_t outline = PackColor(style.outlineColor);
  // Outline width in distance-field units (0.5 is the glyph edge).
  const float ow = font && style.outlineWidth > 0
                       ? std::min(0.45f, style.outlineWidth / s * (kDistScale / 255.f))
                       : 0.f;
  auto P = [&](float x, float y) { return glm::vec3(toScreen * glm::vec4(x, y, 0, 1)); };
  float baseline = top - (font ? font->ascent() : 8.f) * s;
  for (const Line& l : lines) {
    float x = col == 0   ? rectMin.x
              : col == 1 ? rectMin.x + (rectSize.x - l.width) * 0.5f
                         : rectMin.x + rectSize.x - l.width;
    for (size_t i = 0; i < l.cps.size(); ++i) {
      const uint32_t cp = l.cps[i];
      if (font) {
        const Glyph& g = font->GetGlyph(cp);
        if (!g.empty) {
          const float x0 = x + g.offset.x * s, y0 = baseline + g.offset.y * s;
          const float x1 = x0 + g.size.x * s, y1 = y0 + g.size.y * s;
          const glm::vec3 q[4] = {P(x0, y0), P(x1, y0), P(x1, y1), P(x0, y1)};
          const glm::vec2 uv[4] = {
              {g.uv.x, g.uv.y}, {g.uv.z, g.uv.y}, {g.uv.z, g.uv.w}, {g.uv.x, g.uv.w}};
          list.Quad(q, uv, color, font->atlas(), QuadMode::Font, BlendMode::Alpha, outline, ow);
        }
        // The pen moves for empty glyphs too; this is what makes a space take up room.
        x += g.advance * s;
        if (i + 1 < l.cps.size()) x += font->Kerning(cp, l.cps[i + 1]) * s;
      } else {
        // The built-in bitmap font: little solid rectangles.
        char one[2] = {cp < 128 ? char(cp) : '?', 0};
        static char buffer[64 * 270];
        const int quads = stb_easy_font_print(0, 0, one, nullptr, buffer, sizeof buffer);
        const float* v = reinterpret_cast<const float*>(buffer);
        for (int k = 0; k < quads; ++k) {
          const float* qv = v + k * 16;  // 4 vertices of x, y, z, colour
          const float ax = x + qv[0] * s, bx = x + qv[4] * s;
          // The built-in font has y pointing down; subtracting from 7 flips it and puts its row 7
          // on the baseline. Indices 0 and 4 are the left and right x, 1 and 9 the top and bottom
          // y.
          const float ay = baseline + (7 - qv[1]) * s, cy = baseline + (7 - qv[9]) * s;
          const glm::vec3 q[4] = {P(ax, cy), P(bx, cy), P(bx, ay), P(ax, ay)};
          const glm::vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
          list.Quad(q, uv, color, nullptr, QuadMode::Solid);
        }
        x += Advance(nullptr, cp, s);
      }
    }
    baseline -= lineH * s * style.lineSpacing;
  }
  // The size of the laid-out text, which can exceed the rectangle.
  return {width, height};
}

}  // namespace md
