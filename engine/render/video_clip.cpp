#include "engine/render/video_clip.h"

#include <spdlog/spdlog.h>
#include <stb_image.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "engine/render/sprite.h"
#include "engine/render/texture.h"

namespace md {

namespace {

// A clip's name in the library: its file and its exact frame rate.
std::string ClipKey(const std::string& file, float frameRate) {
  char rate[32];
  std::snprintf(rate, sizeof rate, "%a", double(frameRate));
  return file + "@" + rate;
}

// The strip's texture, its pixels read on first draw.
std::unique_ptr<Texture> MakeStripTexture(const std::string& file,
                                          const std::filesystem::path& path, int w, int h) {
  auto tex = std::make_unique<Texture>("clip:" + file, w, h);
  tex->sourceFile = path.string();
  tex->mipmaps = false;  // frames sit side by side: mip levels would mix them
  tex->repeat = false;
  // The path is copied into the generator because it runs after this function has returned. The
  // frame coordinates are worked out from the header's size, so an image of another size is
  // refused here.
  tex->SetGenerator([path](Texture& t) {
    std::string why;
    auto full = LoadTextureFile(t.name(), path, &why);
    if (full && full->width() == t.width() && full->height() == t.height()) {
      t.pixels() = std::move(full->pixels());
      return;
    }
    spdlog::error("video clip {}: {}; drawing magenta instead", path.string(),
                  full ? "the file changed size since it was loaded" : why);
    for (int y = 0; y < t.height(); ++y) {
      for (int x = 0; x < t.width(); ++x) t.SetPixel(x, y, Color(1, 0, 1, 1));
    }
  });
  return tex;
}

}  // namespace

VideoClipLibrary& VideoClipLibrary::Get() {
  static VideoClipLibrary lib;
  return lib;
}

VideoClip* VideoClipLibrary::Load(const std::string& file, float frameRate, std::string* error) {
  auto fail = [&](const std::string& why) -> VideoClip* {
    if (error) *error = why;
    return nullptr;
  };
  if (!(frameRate > 0) || !std::isfinite(frameRate)) return fail("the frame rate must be above 0");
  const std::string key = ClipKey(file, frameRate);
  if (VideoClip* c = clips_.Find(key)) return c;
  const std::filesystem::path path = AssetPath(file);
  std::error_code ec;
  if (file.empty()) return fail("no file given");
  if (!std::filesystem::is_regular_file(path, ec)) return fail(path.string() + ": no such file");
  int w = 0, h = 0, n = 0;
  if (!stbi_info(path.string().c_str(), &w, &h, &n))
    return fail(path.string() + ": not a readable image (" + stbi_failure_reason() + ")");
  if (h <= 0 || w < h || w % h != 0)
    return fail(path.string() + ": the strip is " + std::to_string(w) + "x" + std::to_string(h) +
                "; its width must be a whole number of square frames");
  if (w / h > kMaxClipFrames)
    return fail(path.string() + ": the strip is " + std::to_string(w) + "x" + std::to_string(h) +
                ", " + std::to_string(w / h) + " frames; a clip has at most " +
                std::to_string(kMaxClipFrames));

  // The pixels are read when the renderer first needs them; clips of one
  // file at other rates share its texture.
  Texture* texture = nullptr;
  if (const VideoClip* other =
          clips_.FindIf([&](const VideoClip& c) { return c.file == file && !c.frames.empty(); }))
    texture = other->frames.front()->texture;
  if (!texture) texture = TextureLibrary::Get().Add(MakeStripTexture(file, path, w, h));

  auto clip = std::make_unique<VideoClip>();
  clip->file = file;
  clip->frameRate = frameRate;
  const int count = w / h;
  // Half a texel in from each frame's edge, so filtering never reaches the
  // neighbouring frame.
  const float halfU = 0.5f / float(w), halfV = 0.5f / float(h);
  for (int i = 0; i < count; ++i) {
    Sprite s;
    s.name = "clip:" + file + "#" + std::to_string(i);
    s.texture = texture;
    s.uv = {float(i) / float(count) + halfU, halfV, float(i + 1) / float(count) - halfU,
            1.f - halfV};
    s.size = {float(h), float(h)};
    clip->frames.push_back(SpriteLibrary::Get().Add(s));
  }
  return clips_.Insert(key, std::move(clip));
}

}  // namespace md
