// Video clips from PNG strips, and the player that shows them frame by frame
// on real time: loops, stops, a clip that does not loop, and strips that
// cannot be used.
#include "engine/ui/video_player.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"
#include "engine/render/video_clip.h"
#include "engine/ui/graphic.h"
#include "support/engine_fixture.h"

namespace md {
namespace {

namespace fs = std::filesystem;

class VideoPlayerTest : public test::EngineTest {
 protected:
  fs::path dir;
  fs::path oldRoot;

  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("md_video_" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
           std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    oldRoot = Settings().assetRoot;
    Settings().assetRoot = dir;
  }
  void TearDown() override {
    Settings().assetRoot = oldRoot;
    fs::remove_all(dir);
  }
  // A strip of `frames` square frames of `side` pixels, frame i filled with grey i*20.
  void WriteStrip(const std::string& name, int frames, int side, int height = -1) {
    const int h = height < 0 ? side : height;
    std::vector<uint8_t> px(size_t(frames * side * h * 4));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < frames * side; ++x) {
        uint8_t* p = &px[(size_t(y) * size_t(frames * side) + size_t(x)) * 4];
        p[0] = p[1] = p[2] = uint8_t((x / side) * 20);
        p[3] = 255;
      }
    }
    std::string err;
    ASSERT_TRUE(WritePng(dir / name, frames * side, h, px.data(), &err)) << err;
  }
  // A PNG of only its signature and header chunk (the pixels never come).
  void WritePngHeader(const std::string& name, uint32_t w, uint32_t h) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    auto be32 = [&](uint32_t v) {
      for (int shift = 24; shift >= 0; shift -= 8) png.push_back(char((v >> shift) & 0xFF));
    };
    be32(13);
    png += "IHDR";
    be32(w);
    be32(h);
    png += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
    be32(0);                                        // the checksum, not checked by the reader
    std::ofstream(dir / name, std::ios::binary) << png;
  }
  VideoPlayer* MakePlayer(Image** image) {
    Object* o = engine.CreateObject("Player");
    *image = o->AddComponent<Image>();
    return o->AddComponent<VideoPlayer>();
  }
};

TEST_F(VideoPlayerTest, StripBecomesOneSpritePerFrame) {
  WriteStrip("walk.png", 4, 8);
  std::string err;
  VideoClip* clip = VideoClipLibrary::Get().Load("walk.png", 8, &err);
  ASSERT_NE(clip, nullptr) << err;
  ASSERT_EQ(clip->frameCount(), 4);
  EXPECT_DOUBLE_EQ(clip->length(), 0.5);
  // Frame 2 samples the third quarter of the strip, and its pixels are read
  // only when asked for.
  Texture* tex = clip->frames[2]->texture;
  EXPECT_GT(clip->frames[2]->uv.x, 0.5f);
  EXPECT_LT(clip->frames[2]->uv.z, 0.75f);
  tex->Realize();
  EXPECT_NEAR(tex->GetPixel(2 * 8 + 3, 4).r, 40 / 255.f, 1e-3f);
  EXPECT_EQ(VideoClipLibrary::Get().Load("walk.png", 8, &err), clip);  // loaded once
  // The longest strip a clip may be.
  WriteStrip("longest.png", kMaxClipFrames, 1);
  VideoClip* longest = VideoClipLibrary::Get().Load("longest.png", 12, &err);
  ASSERT_NE(longest, nullptr) << err;
  EXPECT_EQ(longest->frameCount(), kMaxClipFrames);
  EXPECT_NE(longest->frames[0], longest->frames[kMaxClipFrames - 1]);
}

TEST_F(VideoPlayerTest, UnusableStripsAreRefusedWithTheReason) {
  WriteStrip("tall.png", 1, 8, 12);
  WriteStrip("ragged.png", 1, 12, 8);  // 12 x 8: one and a half frames
  std::ofstream(dir / "text.png") << "not an image";
  WriteStrip("fine.png", 2, 8);
  WriteStrip("long.png", kMaxClipFrames + 1, 1);
  // Only the header is read at load: a header that claims a strip of
  // 16,000,000 one-pixel frames is refused before any frame is made.
  WritePngHeader("huge.png", 16000000, 1);
  const struct {
    const char* file;
    float fps;
    const char* says;
  } cases[] = {
      {"missing.png", 10, "no such file"},
      {"text.png", 10, "not a readable image"},
      {"tall.png", 10, "whole number of square frames"},
      {"ragged.png", 10, "whole number of square frames"},
      {"fine.png", 0, "frame rate"},
      {"", 10, "no file"},
      {"long.png", 10, "601 frames; a clip has at most 600"},
      {"huge.png", 10, "16000000 frames; a clip has at most 600"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string err;
    EXPECT_EQ(VideoClipLibrary::Get().Load(c.file, c.fps, &err), nullptr);
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
  }
}

TEST_F(VideoPlayerTest, PlaysOnRealTimeLoopsAndStops) {
  WriteStrip("loop.png", 4, 8);
  std::string err;
  VideoClip* clip = VideoClipLibrary::Get().Load("loop.png", 10, &err);
  ASSERT_NE(clip, nullptr) << err;
  Image* image = nullptr;
  VideoPlayer* vp = MakePlayer(&image);
  vp->SetClip(clip);
  vp->Play();
  EXPECT_EQ(image->sprite, clip->frames[0]);
  // Game time standing still does not hold the clip.
  Time::SetTimeScale(0);
  std::vector<int> seen;
  for (int i = 0; i < 6; ++i) {
    Frame(0.1);
    seen.push_back(vp->frame());
    EXPECT_EQ(image->sprite, clip->frames[size_t(vp->frame())]);
  }
  Time::SetTimeScale(1);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 0, 1, 2}));
  // Stopped: the image keeps its frame; playing again starts from the top.
  vp->Stop();
  Frames(3, 0.1);
  EXPECT_EQ(image->sprite, clip->frames[2]);
  EXPECT_FALSE(vp->isPlaying());
  vp->Play();
  EXPECT_EQ(image->sprite, clip->frames[0]);
  Frame(0.1);
  EXPECT_EQ(vp->frame(), 1);
}

TEST_F(VideoPlayerTest, ClipThatDoesNotLoopHoldsItsLastFrame) {
  WriteStrip("once.png", 3, 8);
  std::string err;
  VideoClip* clip = VideoClipLibrary::Get().Load("once.png", 10, &err);
  ASSERT_NE(clip, nullptr) << err;
  Image* image = nullptr;
  VideoPlayer* vp = MakePlayer(&image);
  vp->isLooping = false;
  vp->SetClip(clip);
  vp->Play();
  Frames(5, 0.1);
  EXPECT_FALSE(vp->isPlaying());
  EXPECT_EQ(image->sprite, clip->frames[2]);
}

}  // namespace
}  // namespace md
