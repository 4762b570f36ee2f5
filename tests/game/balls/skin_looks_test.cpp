// The six skin meshes: each closed surface faces outwards, fits the ball's
// collider, and differs from the others; the textured skins have their
// textures in both colour states.
#include "game/balls/skin_looks.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/render/mesh.h"
#include "engine/render/texture.h"

namespace md {
namespace {

TEST(SkinLooks, EveryMeshFacesOutwardsAndFitsTheBall) {
  std::set<const Mesh*> distinct;
  for (int s = 0; s < SkinLooks::kSkinCount; ++s) {
    SCOPED_TRACE("skin " + std::to_string(s));
    Mesh* m = SkinLooks::BallMesh(s);
    ASSERT_NE(m, nullptr);
    distinct.insert(m);
    ASSERT_GT(m->triangleCount(), 8);
    m->RecalculateBounds();
    EXPECT_LE(m->boundsRadius, 0.62f);
    EXPECT_GE(m->boundsRadius, 0.4f);
    // Signed volume: positive when the triangles turn about outward normals.
    double volume = 0;
    int inward = 0;
    for (size_t i = 0; i + 2 < m->indices.size(); i += 3) {
      const glm::vec3 a = m->vertices[m->indices[i]].position;
      const glm::vec3 b = m->vertices[m->indices[i + 1]].position;
      const glm::vec3 c = m->vertices[m->indices[i + 2]].position;
      volume += double(glm::dot(a, glm::cross(b, c))) / 6.0;
      const glm::vec3 n = glm::cross(b - a, c - a);
      if (glm::dot(n, (a + b + c) / 3.f) < -1e-6f) ++inward;
    }
    EXPECT_GT(volume, 0.02);
    EXPECT_EQ(inward, 0);
  }
  EXPECT_EQ(distinct.size(), 6u);
  EXPECT_EQ(SkinLooks::BallMesh(6), nullptr);
}

TEST(SkinLooks, PopcornCoinAndCandyAreTexturedInBothStates) {
  struct Case {
    int skin;
    bool perState;
  };
  for (const Case c : {Case{1, false}, Case{2, true}, Case{5, true}}) {
    Texture* a = SkinLooks::BallTexture(c.skin, 0);
    Texture* b = SkinLooks::BallTexture(c.skin, 1);
    ASSERT_TRUE(a && b) << c.skin;
    EXPECT_EQ(a != b, c.perState) << c.skin;
    a->Realize();
    // Not a flat colour: the pattern shows.
    std::set<uint32_t> colours;
    for (int y = 0; y < a->height(); y += 4) {
      for (int x = 0; x < a->width(); x += 4) {
        const Color p = a->GetPixel(x, y);
        colours.insert(uint32_t(p.r * 255) << 16 | uint32_t(p.g * 255) << 8 | uint32_t(p.b * 255));
      }
    }
    EXPECT_GE(colours.size(), 2u) << c.skin;
  }
  for (int s : {0, 3, 4}) EXPECT_EQ(SkinLooks::BallTexture(s, 0), nullptr);
}

}  // namespace
}  // namespace md
