#pragma once
// Textures: RGBA8 pixels in memory, uploaded by the renderer when first
// drawn. A texture comes from a PNG file under the asset root (stb_image), is
// made by code at start (patterns such as "white", "checker", "softcircle",
// "spark", and those the game registers with RegisterTexturePattern), or is
// declared in a scene's "textures" section:
//
//   "textures": {"Wood": {"file": "assets/textures/wood.png"},
//                "Stripes": {"pattern": "stripes", "color": "#ff4060", "color2": "#ffffff"}}
//
// Rows run bottom to top (row 0 is the bottom of the image).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/named_library.h"
#include "engine/core/registry.h"

namespace md {

class Texture {
 public:
  Texture(std::string name, int width, int height, int channels = 4);
  const std::string& name() const { return name_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // 4 (RGBA) or 1 (single channel, e.g. a font's distance field).
  int channels() const { return channels_; }
  std::vector<uint8_t>& pixels() { return pixels_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  void SetPixel(int x, int y, const Color& c);
  Color GetPixel(int x, int y) const;
  // Marks the pixels changed (uploaded again before the next draw).
  void Apply() { ++version; }
  // Pixels made on first use: headless runs, which never draw, skip the work.
  void SetGenerator(std::function<void(Texture&)> fill) { generator_ = std::move(fill); }
  // Runs a pending generator (the renderer calls it before uploading).
  void Realize() {
    if (!generator_) return;
    auto fill = std::move(generator_);
    generator_ = nullptr;
    fill(*this);
    Apply();
  }

  bool linearFilter = true;
  bool repeat = true;
  bool mipmaps = true;
  // The smallest mip level drawn: an atlas stops before its cells blend.
  int maxMipLevel = 1000;
  std::string sourceFile;  // empty for textures made by code

  uint32_t version = 1;
  mutable uint32_t gpuVersion = 0;
  mutable uint32_t gpuId = 0;

 private:
  std::string name_;
  int width_, height_, channels_;
  std::vector<uint8_t> pixels_;
  std::function<void(Texture&)> generator_;
};

// A pattern drawn texel by texel: u, v in [0, 1] at the texel's centre and
// the two colours the texture is made with.
struct TexturePatternDef {
  std::function<Color(float u, float v, const Color& a, const Color& b)> texel;
  // The colours of the built-in texture named like the pattern.
  Color a{1, 1, 1, 1};
  Color b{0.2f, 0.2f, 0.2f, 1};
  bool repeat = true;
};
// Adds a pattern by name (from the program's registration call); a name
// registered twice is a programming error: throws std::logic_error.
void RegisterTexturePattern(const std::string& name, TexturePatternDef def);

// Helpers for patterns: fixed value noise tiling with `period`, smoothstep.
namespace pattern {
float Fract(float x);
float Hash2(int x, int y);
float ValueNoise(float x, float y, int period);
float Smooth(float e0, float e1, float x);
}  // namespace pattern

// A pattern made by code; unknown names return nullptr.
std::unique_ptr<Texture> MakePatternTexture(const std::string& name, const std::string& pattern,
                                            const Color& a, const Color& b, int size);
const std::vector<std::string>& BuiltInTextureNames();

// Reads a PNG (or any format stb_image knows). On failure returns nullptr
// and says what is wrong in `error`.
std::unique_ptr<Texture> LoadTextureFile(const std::string& name, const std::filesystem::path& file,
                                         std::string* error);
// Writes RGBA rows (bottom row first) as a PNG; false with a message on failure.
bool WritePng(const std::filesystem::path& file, int width, int height, const uint8_t* rgbaBottomUp,
              std::string* error);
// Resolves a path under the asset root (absolute paths stay as they are).
std::filesystem::path AssetPath(const std::string& relative);

class TextureLibrary {
 public:
  static TextureLibrary& Get();
  // Built-in name, scene-declared name, or a file path ending in ".png". A
  // file that cannot be read gives a magenta checker and an error log line
  // naming the file and the reason.
  Texture* Find(const std::string& name);
  Texture* Add(std::unique_ptr<Texture> t);
  void ForEach(const std::function<void(Texture&)>& fn);

 private:
  NamedLibrary<Texture> textures_{"texture"};
};

// Checks a texture reference in a scene: built in, in the "textures" section,
// or an existing file.
bool TextureNameKnown(const json& doc, const std::string& name, std::string* why);
// Resolves a texture reference of a scene (creating section textures).
Texture* ResolveTexture(const json& doc, const std::string& name);

template <>
struct FieldCodec<Texture*> {
  static void Read(const json& j, Texture*& out, FieldContext& ctx);
};

}  // namespace md
