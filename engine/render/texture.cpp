/*
 * Makes textures from coded patterns, image files and scene definitions, and keeps them by name in
 * one library. A plain name goes to the library's Find, which builds or loads what it lacks and
 * stores the result. A name from a scene goes to ResolveTexture, which tries the scene definitions
 * first and falls back to the library. Definitions are validated before they are copied to a
 * shared map under a mutex, which lets code without the scene document resolve them too. Pixel
 * rows run from bottom to top in memory, so reading and writing image files flips them.
 */
#include "engine/render/texture.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>

#include "engine/core/atomic_file.h"
#include "engine/core/file_read.h"
#include "engine/core/runtime.h"
#include "engine/core/scene.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#include <stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace md {

// Sizes below 1 become 1, which keeps the clamp in GetPixel within a valid range. Every byte
// starts at 255, so an unwritten texture is opaque white.
Texture::Texture(std::string name, int width, int height, int channels)
    : name_(std::move(name)),
      width_(std::max(1, width)),
      height_(std::max(1, height)),
      channels_(channels) {
  pixels_.assign(size_t(width_) * size_t(height_) * size_t(channels_), 255);
}

void Texture::SetPixel(int x, int y, const Color& c) {
  // Writes outside the image are dropped, while GetPixel clamps to the nearest edge pixel.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * size_t(channels_)];
  // The clamp comes first because a value outside 0 to 255 would wrap in a byte. 0.5 becomes 127.5
  // and rounds to 128.
  auto b = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
  // One channel keeps red only, and GetPixel returns it as an opaque grey. Any other layout is
  // written as four bytes, so channels_ has to be 1 or 4.
  if (channels_ == 1) {
    p[0] = b(c.r);
    return;
  }
  p[0] = b(c.r);
  p[1] = b(c.g);
  p[2] = b(c.b);
  p[3] = b(c.a);
}

Color Texture::GetPixel(int x, int y) const {
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  const uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * size_t(channels_)];
  if (channels_ == 1) return Color(p[0] / 255.f, p[0] / 255.f, p[0] / 255.f, 1);
  return Color::FromBytes(p[0], p[1], p[2], p[3]);
}

std::filesystem::path AssetPath(const std::string& relative) {
  std::filesystem::path p(relative);
  // An absolute path, or an empty asset root, leaves the path as it is. An empty relative path
  // gives the root itself, which the error messages print.
  if (p.is_absolute() || Settings().assetRoot.empty()) return p;
  return Settings().assetRoot / p;
}

namespace pattern {

float Fract(float x) {
  // floor rounds down for negative values too, so -0.25 gives 0.75 and a pattern runs on evenly
  // through zero.
  return x - std::floor(x);
}
// A fixed pattern hash of a lattice point (part of the look, not a draw).
float Hash2(int x, int y) {
  return Fract(std::sin(float(x) * 127.1f + float(y) * 311.7f) * 43758.5453f);
}
float ValueNoise(float x, float y, int period) {
  const int xi = int(std::floor(x)), yi = int(std::floor(y));
  const float fx = x - xi, fy = y - yi;
  auto h = [&](int a, int b) {
    // Wrapping the lattice makes the noise tile: with period 8, the right neighbour of column 7 is
    // column 0. The second modulo is for negative points, as -1 % 8 is -1 in C++ and has to become
    // 7.
    return Hash2(((a % period) + period) % period, ((b % period) + period) % period);
  };
  // These weights have zero slope at the lattice lines, so no creases show where cells meet.
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const float a = h(xi, yi), b = h(xi + 1, yi), c = h(xi, yi + 1), d = h(xi + 1, yi + 1);
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}
float Smooth(float e0, float e1, float x) {
  // e0 and e1 must differ, as their difference is the divisor. With e0 above e1 the ramp falls
  // instead of rising.
  const float t = std::clamp((x - e0) / (e1 - e0), 0.f, 1.f);
  return t * t * (3 - 2 * t);
}

}  // namespace pattern

namespace {

using pattern::Fract;
using pattern::Smooth;
using pattern::ValueNoise;

// `names` lists the engine's patterns and the registered ones, `defs` only the registered. A null
// from Find therefore means that MakePatternTexture has to draw the pattern itself. The pointer
// lasts until the next registration, which may move the vector.
struct PatternRegistry {
  std::vector<std::pair<std::string, TexturePatternDef>> defs;
  std::vector<std::string> names = {"white", "black",    "gray",     "checker",    "stripes",
                                    "dots",  "grid",     "gradient", "softcircle", "spark",
                                    "ring",  "softline", "noise"};
  const TexturePatternDef* Find(const std::string& name) const {
    for (auto& [n, d] : defs) {
      if (n == name) return &d;
    }
    return nullptr;
  }
};

PatternRegistry& Patterns() {
  static PatternRegistry r;
  return r;
}

}  // namespace

void RegisterTexturePattern(const std::string& name, TexturePatternDef def) {
  PatternRegistry& r = Patterns();
  if (name.empty() || !def.texel)
    throw std::logic_error("texture pattern '" + name + "': needs a name and a texel function");
  // The list also holds the engine's own names, so a program cannot replace a built-in pattern.
  if (std::find(r.names.begin(), r.names.end(), name) != r.names.end())
    throw std::logic_error("texture pattern '" + name + "' registered twice");
  r.defs.emplace_back(name, std::move(def));
  r.names.push_back(name);
}

const std::vector<std::string>& BuiltInTextureNames() {
  return Patterns().names;
}

std::unique_ptr<Texture> MakePatternTexture(const std::string& name, const std::string& pattern,
                                            const Color& a, const Color& b, int size) {
  const auto& known = BuiltInTextureNames();
  if (std::find(known.begin(), known.end(), pattern) == known.end()) return nullptr;
  // A flat colour needs no more than 4 x 4 pixels, whatever size was asked for.
  const int n = (pattern == "white" || pattern == "black" || pattern == "gray") ? 4 : size;
  auto t = std::make_unique<Texture>(name, n, n);
  // A registered pattern brings its own texel function and wrap setting, so it returns before the
  // rules for the built-in ones.
  if (const TexturePatternDef* def = Patterns().Find(pattern)) {
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x)
        t->SetPixel(x, y, def->texel((x + 0.5f) / n, (y + 0.5f) / n, a, b));
    }
    t->repeat = def->repeat;
    return t;
  }
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const float u = (x + 0.5f) / n, v = (y + 0.5f) / n;
      // r is 0.5 at the middle of each side and larger in the corners, so a factor of 1 - r * 2
      // fades to nothing before the image ends.
      const float cx = u - 0.5f, cy = v - 0.5f, r = std::sqrt(cx * cx + cy * cy);
      Color c = a;
      // The checker gets 8 squares a side from integer division: at n = 128, x = 20 is column 1
      // and y = 0 is row 0, and the odd sum picks b. The stripes go through four whole cycles
      // along each axis, so they join up when the texture repeats.
      if (pattern == "white")
        c = Color(1, 1, 1, 1);
      else if (pattern == "black")
        c = Color(0, 0, 0, 1);
      else if (pattern == "gray")
        c = Color(0.5f, 0.5f, 0.5f, 1);
      else if (pattern == "checker")
        c = ((x * 8 / n) + (y * 8 / n)) % 2 ? b : a;
      else if (pattern == "stripes")
        c = Fract((u + v) * 4) < 0.5f ? a : b;
      else if (pattern == "dots") {
        const float du = Fract(u * 4) - 0.5f, dv = Fract(v * 4) - 0.5f;
        // b fills the dot and a surrounds it. The edge blends between 0.16 and 0.2 of a dot's
        // cell, with an even mix at 0.18.
        c = Color::Lerp(b, a, Smooth(0.16f, 0.2f, std::sqrt(du * du + dv * dv)));
      } else if (pattern == "grid") {
        const float du = std::abs(Fract(u * 8) - 0.5f), dv = std::abs(Fract(v * 8) - 0.5f);
        // The comparison binds before the conditional, so Smooth serves only as a threshold at
        // 0.42 and the lines stay hard. At n = 128 a cell is 16 pixels wide and only its outermost
        // pixel passes 0.42, so neighbouring cells form lines of b two pixels wide.
        c = Color::Lerp(b, a, Smooth(0.4f, 0.44f, std::max(du, dv)) > 0.5f ? 0.f : 1.f);
      } else if (pattern == "gradient") {
        c = Color::Lerp(a, b, v);
      } else if (pattern == "softcircle") {
        const float al = std::pow(std::clamp(1 - r * 2, 0.f, 1.f), 1.5f);
        c = Color(1, 1, 1, al);
      } else if (pattern == "spark") {
        // Each product falls fast across its arm and slowly along it, and the larger of the two
        // makes a cross. At cx = 0.1, cy = 0 the first gives about 0.02 and the second about 0.55.
        const float arms = std::max(std::exp(-std::abs(cx) * 40) * std::exp(-std::abs(cy) * 6),
                                    std::exp(-std::abs(cy) * 40) * std::exp(-std::abs(cx) * 6));
        const float core = std::exp(-r * r * 60);
        c = Color(1, 1, 1, std::clamp(arms + core, 0.f, 1.f) * std::clamp(1 - r * 2, 0.f, 1.f));
      } else if (pattern == "ring") {
        // Brightest at radius 0.38 and gone 1/14, about 0.07, to either side, so the ring ends
        // near 0.45, inside the image.
        c = Color(1, 1, 1, std::clamp(1 - std::abs(r - 0.38f) * 14, 0.f, 1.f));
      } else if (pattern == "softline") {
        c = Color(1, 1, 1, std::clamp(1 - std::abs(v - 0.5f) * 2, 0.f, 1.f));
      } else if (pattern == "noise") {
        // The weights add up to 1, which keeps nz in the range of a single noise layer. Each
        // period equals the scale of u and v beside it, so every layer tiles with the texture.
        const float nz = ValueNoise(u * 8, v * 8, 8) * 0.5f +
                         ValueNoise(u * 16, v * 16, 16) * 0.3f +
                         ValueNoise(u * 32, v * 32, 32) * 0.2f;
        c = Color::Lerp(a, b, nz);
      }
      t->SetPixel(x, y, c);
    }
  }
  // These fade out towards an edge; repeating would let filtering mix in pixels from the opposite
  // side.
  if (pattern == "softcircle" || pattern == "spark" || pattern == "ring" || pattern == "softline")
    t->repeat = false;
  // Of these four, only the checker goes without mipmaps.
  if (pattern == "checker" || pattern == "white" || pattern == "black" || pattern == "gray")
    t->mipmaps = pattern != "checker";
  // A ramp's mip levels are the same ramp, so reading them only costs (a
  // software rasteriser works out the level for every pixel).
  if (pattern == "gradient") t->mipmaps = false;
  return t;
}

std::unique_ptr<Texture> LoadTextureFile(const std::string& name, const std::filesystem::path& file,
                                         std::string* error) {
  int w = 0, h = 0, n = 0;
  const FileRead read = ReadFileLimited(file, kAssetFileLimit);
  if (read.outcome == FileRead::kMissing) {
    if (error) *error = "no such file";
    return nullptr;
  }
  if (!read.ok()) {
    if (error) *error = read.why;
    return nullptr;
  }
  // The final 4 makes stb return RGBA whatever the file holds, so a row is w * 4 bytes; n receives
  // the file's own channel count.
  stbi_uc* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(read.text.data()),
                                        int(read.text.size()), &w, &h, &n, 4);
  if (!data) {
    if (error) *error = std::string("not a readable image (") + stbi_failure_reason() + ")";
    return nullptr;
  }
  auto t = std::make_unique<Texture>(name, w, h);
  const size_t row = size_t(w) * 4;
  // The decoded image has its top row first. With h = 4, row 0 of the texture is row 3 of the
  // file.
  for (int y = 0; y < h; ++y)
    std::copy_n(data + size_t(h - 1 - y) * row, row, t->pixels().data() + size_t(y) * row);
  stbi_image_free(data);
  t->sourceFile = file.string();
  return t;
}

bool WritePng(const std::filesystem::path& file, int width, int height, const uint8_t* rgbaBottomUp,
              std::string* error) {
  const int stride = width * 4;
  // A negative stride from the last row writes the image top row first.
  const uint8_t* top = rgbaBottomUp + size_t(height - 1) * size_t(stride);
  // Encoded in memory, then written as every file of the game is: whole or
  // not at all.
  std::string png;
  // The encoder may deliver the image in several pieces, so each is added to the end. A lambda
  // without captures converts to the C callback that stb expects, and the string comes in through
  // ctx.
  auto append = [](void* ctx, void* data, int size) {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), size_t(size));
  };
  if (!stbi_write_png_to_func(append, &png, width, height, 4, top, -stride)) {
    if (error) *error = "cannot encode the image";
    return false;
  }
  return WriteFileAtomically(file, png, error);
}

TextureLibrary& TextureLibrary::Get() {
  static TextureLibrary lib;
  return lib;
}

Texture* TextureLibrary::Add(std::unique_ptr<Texture> t) {
  if (Texture* e = textures_.Find(t->name())) {
    // Same name again: keep the pointer, take the new pixels.
    e->pixels() = std::move(t->pixels());
    e->Apply();
    return e;
  }
  // Copied before t is handed over, so the key does not depend on a texture whose owner is being
  // moved in the same call.
  const std::string name = t->name();
  return textures_.Insert(name, std::move(t));
}

void TextureLibrary::ForEach(const std::function<void(Texture&)>& fn) {
  textures_.ForEach(fn);
}

static bool EndsWith(const std::string& s, const std::string& suffix) {
  // Compares backwards from the last character and ignores case, so "A.PNG" ends with ".png". The
  // length test keeps the comparison from running past the start of s.
  return s.size() >= suffix.size() &&
         std::equal(suffix.rbegin(), suffix.rend(), s.rbegin(),
                    [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

// Tries stored textures, then patterns, then image files. Whatever it makes goes through Add, so
// the next call returns at the first line; an unknown name gives null and is not stored.
Texture* TextureLibrary::Find(const std::string& name) {
  if (Texture* t = textures_.Find(name)) return t;
  const auto& builtIn = BuiltInTextureNames();
  if (std::find(builtIn.begin(), builtIn.end(), name) != builtIn.end()) {
    // White and dark grey are the colours for the engine's patterns; a registered pattern brings
    // its own pair.
    Color a(1, 1, 1, 1), b(0.2f, 0.2f, 0.2f, 1);
    if (const TexturePatternDef* def = Patterns().Find(name)) {
      a = def->a;
      b = def->b;
    }
    return Add(MakePatternTexture(name, name, a, b, 128));
  }
  if (EndsWith(name, ".png") || EndsWith(name, ".jpg")) {
    std::string why;
    const auto path = AssetPath(name);
    auto t = LoadTextureFile(name, path, &why);
    if (!t) {
      spdlog::error("texture '{}': {}: {}; drawing a magenta checker instead", name, path.string(),
                    why);
      t = MakePatternTexture(name, "checker", Color(1, 0, 1, 1), Color(0.1f, 0, 0.1f, 1), 64);
    }
    return Add(std::move(t));
  }
  return nullptr;
}

namespace {

// Texture definitions of every scene validated so far, so that sections
// applied without the document (materials) still find them. Validation may
// run on a loading thread.
std::mutex& DefsMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, json>& KnownDefs() {
  static std::map<std::string, json> d;
  return d;
}

// The result points into `doc` or at `*copy`. An entry of the shared map is copied out under the
// lock, because another thread may assign to it once the lock is released. Without `copy`, only
// the document is searched.
const json* TextureDef(const json& doc, const std::string& name, json* copy = nullptr) {
  if (doc.is_object() && doc.contains("textures") && doc["textures"].is_object()) {
    const json& s = doc["textures"];
    if (s.contains(name)) return &s[name];
  }
  if (!copy) return nullptr;
  std::lock_guard<std::mutex> lock(DefsMutex());
  auto it = KnownDefs().find(name);
  if (it == KnownDefs().end()) return nullptr;
  *copy = it->second;
  return copy;
}

// Takes "#rrggbb", "#rrggbbaa" or an array of three or four numbers. "#ff8000" gives 255, 128, 0
// and a full alpha of 255. Anything refused returns the fallback with *ok set to false.
Color ParseColorValue(const json& v, Color fallback, bool* ok) {
  *ok = true;
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
      auto hx = [&](size_t i) { return std::stoi(s.substr(i, 2), nullptr, 16); };
      // stoi throws when a pair does not start with a hex digit; the empty catch then leads to the
      // shared failure return below.
      try {
        return Color::FromBytes(hx(1), hx(3), hx(5), s.size() == 9 ? hx(7) : 255);
      } catch (...) {
      }
    }
  } else if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
    // The fourth value stays 1, so an array of three numbers is opaque.
    float c[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < v.size(); ++i) {
      if (!v[i].is_number()) {
        *ok = false;
        return fallback;
      }
      c[i] = v[i].get<float>();
    }
    return Color(c[0], c[1], c[2], c[3]);
  }
  *ok = false;
  return fallback;
}

void ValidateTextureDef(const std::string& name, const json& def, const std::string& file) {
  auto fail = [&](const std::string& what) {
    throw SceneError(file + ": textures." + name + ": " + what);
  };
  if (!def.is_object()) fail("expected {\"file\": ...} or {\"pattern\": ...}");
  // The two tests are equal when both keys are present and also when neither is, so one comparison
  // refuses both cases.
  if (def.contains("file") == def.contains("pattern"))
    fail("give exactly one of \"file\" and \"pattern\"");
  for (auto& [k, v] : def.items()) {
    bool ok = true;
    if (k == "file") {
      if (!v.is_string()) fail("file: expected a path");
      // With an error code, exists reports a file system error as false instead of throwing, and
      // the scene fails with the message below.
      std::error_code ec;
      if (!std::filesystem::exists(AssetPath(v.get<std::string>()), ec))
        fail("file: '" + v.get<std::string>() + "' does not exist under " + AssetPath("").string());
    } else if (k == "pattern") {
      const auto& known = BuiltInTextureNames();
      if (!v.is_string() ||
          std::find(known.begin(), known.end(), v.get<std::string>()) == known.end())
        fail("pattern: expected one of the built-in patterns");
    } else if (k == "color" || k == "color2") {
      ParseColorValue(v, Color(), &ok);
      if (!ok) fail(k + ": expected a colour");
    } else if (k == "size") {
      if (!v.is_number_integer() || v.get<int>() < 4 || v.get<int>() > 2048)
        fail("size: expected 4 to 2048");
    } else if (k == "filter") {
      if (v != "linear" && v != "nearest") fail("filter: expected \"linear\" or \"nearest\"");
    } else if (k == "wrap") {
      if (v != "repeat" && v != "clamp") fail("wrap: expected \"repeat\" or \"clamp\"");
    } else {
      fail("unknown key '" + k + "' (file, pattern, color, color2, size, filter, wrap)");
    }
  }
}

// Expects a definition that ValidateTextureDef has accepted: without "file" it reads "pattern"
// unchecked. A file that cannot be decoded still yields a texture, so the scene can go on loading.
Texture* BuildTextureDef(const std::string& name, const json& def) {
  std::unique_ptr<Texture> t;
  if (def.contains("file")) {
    std::string why;
    const auto path = AssetPath(def["file"].get<std::string>());
    t = LoadTextureFile(name, path, &why);
    if (!t) {
      spdlog::error("texture '{}': {}: {}; drawing a magenta checker instead", name, path.string(),
                    why);
      t = MakePatternTexture(name, "checker", Color(1, 0, 1, 1), Color(0.1f, 0, 0.1f, 1), 64);
    }
  } else {
    bool ok;
    const Color a =
        def.contains("color") ? ParseColorValue(def["color"], Color(), &ok) : Color(1, 1, 1, 1);
    const Color b = def.contains("color2") ? ParseColorValue(def["color2"], Color(), &ok)
                                           : Color(0.2f, 0.2f, 0.2f, 1);
    t = MakePatternTexture(name, def["pattern"].get<std::string>(), a, b, def.value("size", 128));
  }
  // Applied last, so a scene's own settings override what the pattern chose: a softcircle with
  // "wrap": "repeat" does repeat.
  if (def.contains("filter")) t->linearFilter = def["filter"] == "linear";
  if (def.contains("wrap")) t->repeat = def["wrap"] == "repeat";
  return TextureLibrary::Get().Add(std::move(t));
}

}  // namespace

void RegisterTextureSection() {
  // The definitions are kept only once every one of them has passed.
  DeclareSceneSection("textures", [](const json& j, const std::string& file) {
    for (auto& [name, def] : j.items()) ValidateTextureDef(name, def, file);
    // Taken after the checks, which look at the disk, so other threads wait only while definitions
    // are copied. A later scene replaces an earlier definition of the same name.
    std::lock_guard<std::mutex> lock(DefsMutex());
    for (auto& [name, def] : j.items()) KnownDefs()[name] = def;
  });
}

// Answers without building or decoding anything, so it suits validation. It looks at the given
// document but not at definitions kept from other scenes. `why` may be null and is filled only on
// failure.
bool TextureNameKnown(const json& doc, const std::string& name, std::string* why) {
  if (TextureDef(doc, name)) return true;
  const auto& builtIn = BuiltInTextureNames();
  if (std::find(builtIn.begin(), builtIn.end(), name) != builtIn.end()) return true;
  if (EndsWith(name, ".png") || EndsWith(name, ".jpg")) {
    std::error_code ec;
    if (std::filesystem::exists(AssetPath(name), ec)) return true;
    if (why) *why = "texture file '" + name + "' does not exist under " + AssetPath("").string();
    return false;
  }
  if (why)
    *why = "unknown texture '" + name +
           "' (not built in, not in the scene's \"textures\", not a .png path)";
  return false;
}

Texture* ResolveTexture(const json& doc, const std::string& name) {
  // Declared out here because def may point at it and must stay valid until BuildTextureDef
  // returns.
  json copy;
  if (const json* def = TextureDef(doc, name, &copy)) {
    // Section textures are built once per name; a later scene with the same
    // name reuses the texture.
    Texture* existing = nullptr;
    // Goes through the stored textures instead of calling Find, because Find would make what is
    // missing: a scene texture named "checker" would come out as the built-in pattern and its
    // definition would be ignored.
    TextureLibrary::Get().ForEach([&](Texture& t) {
      if (t.name() == name) existing = &t;
    });
    if (existing) return existing;
    return BuildTextureDef(name, *def);
  }
  return TextureLibrary::Get().Find(name);
}

void FieldCodec<Texture*>::Read(const json& j, Texture*& out, FieldContext& ctx) {
  // Cleared first, so the field is null when AssetName yields no name.
  out = nullptr;
  std::string name, why;
  if (!ctx.AssetName(j, "texture", name)) return;
  if (!TextureNameKnown(ctx.document(), name, &why)) ctx.Fail(why);
  // While validating, the name has been checked but no texture is made, so the field stays null.
  out = ctx.validating() ? nullptr : ResolveTexture(ctx.document(), name);
}

}  // namespace md
