// The game's own looks, registered with the engine's libraries: the skin
// meshes with their coarse versions and textures, the cup, the HUD's coin
// sprite and voice.
#include "game/balls/skin_meshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/audio/audio_clip.h"
#include "engine/render/mesh.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"
#include "support/mesh_checks.h"

namespace md {
namespace {

TEST(SkinMeshesTest, EverySkinIsAClosedShapeAndTheBallSkinsHaveACoarseVersion) {
  for (const std::string& name : SkinMeshNames()) {
    SCOPED_TRACE(name);
    Mesh* m = MeshLibrary::Get().Find(name);
    ASSERT_NE(m, nullptr);
    // The candy's wrapper ends are seen from both sides: two faces each way.
    if (name != "Candy") test::ExpectClosedUnitShape(m);
    if (name == "Popcorn" || name == "Coin" || name == "Candy") {
      ASSERT_NE(m->lod, nullptr);
      EXPECT_LT(m->lod->triangleCount(), m->triangleCount());
    }
  }
  for (const char* tex : {"popcorn", "coin", "candy"}) {
    SCOPED_TRACE(tex);
    Texture* t = TextureLibrary::Get().Find(tex);
    ASSERT_NE(t, nullptr);
    std::set<uint32_t> colours;
    for (int i = 0; i < t->width(); i += 7) {
      const Color c = t->GetPixel(i, t->height() / 2 + i / 3);
      colours.insert(uint32_t(c.r * 255) << 16 | uint32_t(c.g * 255) << 8 | uint32_t(c.b * 255));
    }
    EXPECT_GT(colours.size(), 1u) << "a pattern, not a flat colour";
  }
}

TEST(SkinMeshesTest, AnOpenFrontCupLosesItsFrontWallAndTheHudAssetsExist) {
  MeshShape cup;
  cup.shape = "Cup";
  cup.size = {10, 6, 4};
  cup.wall = 0.3f;
  Mesh* closed = MeshLibrary::Get().Define("TestCupClosed", cup);
  cup.openFront = true;
  Mesh* open = MeshLibrary::Get().Define("TestCupOpen", cup);
  ASSERT_NE(closed, nullptr);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->triangleCount() * 5, closed->triangleCount() * 4) << "four walls of five";
  // Between the side walls and above the bottom, nothing stands at the front.
  auto frontVertices = [](const Mesh* m) {
    int n = 0;
    for (auto& v : m->vertices)
      n += std::abs(v.position.x) < 4.69f && v.position.y > -2.5f && v.position.z < -1.8f;
    return n;
  };
  EXPECT_GT(frontVertices(closed), 0);
  EXPECT_EQ(frontVertices(open), 0);

  EXPECT_NE(SpriteLibrary::Get().Find("Coin"), nullptr);
  AudioClip coin("CoinTest");
  std::string error;
  ASSERT_TRUE(SynthesizeClip(coin, nlohmann::json{{"synth", "coin"}}, &error)) << error;
  EXPECT_NEAR(coin.length(), 0.14f, 0.01f) << "two notes of 0.07 s";
}

}  // namespace
}  // namespace md
