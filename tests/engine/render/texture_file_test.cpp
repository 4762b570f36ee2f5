// Texture files: PNGs round-trip through the screenshot writer and the
// reader; bad files are refused with the reason, and a scene gets a visible
// stand-in instead of a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/render/texture.h"

namespace md {
namespace {

namespace fs = std::filesystem;

class TextureFileTest : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("md-tex-" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  fs::path Write(const char* name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  }
};

TEST_F(TextureFileTest, APngWrittenBottomRowFirstReadsBackTheSameWayUp) {
  // 2 x 2: bottom row red, green; top row blue, white.
  const uint8_t px[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  std::string err;
  ASSERT_TRUE(WritePng(dir / "a.png", 2, 2, px, &err)) << err;
  auto t = LoadTextureFile("a", dir / "a.png", &err);
  ASSERT_TRUE(t) << err;
  EXPECT_EQ(t->GetPixel(0, 0), Color(1, 0, 0, 1));
  EXPECT_EQ(t->GetPixel(1, 0), Color(0, 1, 0, 1));
  EXPECT_EQ(t->GetPixel(0, 1), Color(0, 0, 1, 1));
  EXPECT_EQ(t->GetPixel(1, 1), Color(1, 1, 1, 1));
}

TEST_F(TextureFileTest, BadFilesAreRefusedWithTheReason) {
  struct Case {
    fs::path file;
    const char* reason;
  };
  const Case cases[] = {
      {dir / "missing.png", "no such file"},
      {Write("text.png", "hello, not an image"), "not a readable image"},
      {Write("cut.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)), "not a readable image"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_FALSE(LoadTextureFile("x", c.file, &err)) << c.file;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
  }
  // Through the library a broken file becomes a magenta checker.
  Texture* t = TextureLibrary::Get().Find((dir / "text.png").string());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetPixel(0, 0), Color(1, 0, 1, 1));
}

}  // namespace
}  // namespace md
