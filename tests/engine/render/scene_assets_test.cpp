// Render assets as scenes declare them: shared materials, meshes, textures
// and the render settings, with the messages bad data gets.
#include <gtest/gtest.h>

#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_settings.h"
#include "engine/render/texture.h"
#include "support/engine_fixture.h"

namespace md {
namespace {

class SceneAssetsTest : public test::EngineTest {
 protected:
  bool Load(const nlohmann::json& j, std::string* err) { return engine.LoadSceneFromJson(j, "look.json", err); }
  MeshRenderer* Renderer(const char* path) { return engine.Find(path)->GetComponent<MeshRenderer>(); }
};

TEST_F(SceneAssetsTest, MaterialsAreSharedByReferenceSoOneChangeRecoloursEveryUser) {
  std::string err;
  ASSERT_TRUE(Load(R"({
    "materials": {"BallA": {"_Color": "#ff0000", "_EmissionColor": [0.1, 0, 0], "_Glossiness": 0.8,
                            "_MainTex": "popcorn"}},
    "objects": [
      {"name": "B1", "components": [{"type": "MeshRenderer", "mesh": "Sphere", "material": "BallA"}]},
      {"name": "B2", "components": [{"type": "MeshRenderer", "mesh": "Sphere", "material": "BallA"}]}
    ]})"_json, &err)) << err;
  Material* m = Renderer("/B1")->material;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m, Renderer("/B2")->material);
  EXPECT_EQ(Renderer("/B1")->mesh, Renderer("/B2")->mesh);
  EXPECT_EQ(m->GetColor("_Color"), Color(1, 0, 0, 1));
  EXPECT_FLOAT_EQ(m->GetFloat("_Glossiness"), 0.8f);
  EXPECT_EQ(m->GetTexture("_MainTex"), TextureLibrary::Get().Find("popcorn"));
  m->SetColor("_Color", Color(0, 0, 1, 1));
  EXPECT_EQ(Renderer("/B2")->material->color(), Color(0, 0, 1, 1));
  // Loading the scene again starts the material from its definition.
  ASSERT_TRUE(Load(R"({"materials": {"BallA": {"_Color": "#ff0000"}},
    "objects": [{"name": "B1", "components": [{"type": "MeshRenderer", "mesh": "Sphere", "material": "BallA"}]}]})"_json,
                   &err));
  EXPECT_EQ(Renderer("/B1")->material, m) << "the same name keeps its instance";
  EXPECT_EQ(m->color(), Color(1, 0, 0, 1));
  EXPECT_EQ(m->GetTexture("_MainTex"), nullptr);
}

TEST_F(SceneAssetsTest, BadLookDataStopsTheLoadNamingWhatIsWrong) {
  struct Case {
    const char* doc;
    const char* message;
  };
  const Case cases[] = {
      {R"({"objects": [{"name": "X", "components": [{"type": "MeshRenderer", "material": "Missing"}]}]})",
       "/X: MeshRenderer.material: unknown material 'Missing'"},
      {R"({"objects": [{"name": "X", "components": [{"type": "MeshRenderer", "mesh": "Teapot"}]}]})",
       "/X: MeshRenderer.mesh: unknown mesh 'Teapot'"},
      {R"({"materials": {"M": {"_Color": "red"}}})", "materials.M: _Color: expected a colour"},
      {R"({"materials": {"M": {"shader": "Toon"}}})", "materials.M: shader: expected"},
      {R"({"materials": {"M": {"_MainTex": "assets/none.png"}},
           "objects": [{"name": "X", "components": [{"type": "MeshRenderer", "material": "M"}]}]})",
       "texture file 'assets/none.png' does not exist"},
      {R"({"meshes": {"Cup": {"shape": "Cup", "size": [1, -2, 1]}}})", "meshes.Cup: size: expected three positive"},
      {R"({"render": {"fogMode": "Thick"}})", "render.fogMode: expected \"Linear\""},
      {R"({"textures": {"T": {"pattern": "plaid"}}})", "textures.T: pattern: expected one of the built-in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    std::string err;
    EXPECT_FALSE(Load(nlohmann::json::parse(c.doc), &err));
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

TEST_F(SceneAssetsTest, TheRenderSectionSetsFogAndAmbientAtActivation) {
  RenderSettings::fog = false;
  std::string err;
  ASSERT_TRUE(Load(R"({"render": {"fog": true, "fogColor": "#336699", "fogMode": "ExponentialSquared",
                                  "fogDensity": 0.05, "ambientLight": [0.5, 0.5, 0.5]}})"_json, &err)) << err;
  EXPECT_TRUE(RenderSettings::fog);
  EXPECT_EQ(RenderSettings::fogMode, FogMode::ExponentialSquared);
  EXPECT_EQ(RenderSettings::fogColor, Color::FromBytes(0x33, 0x66, 0x99));
  EXPECT_FLOAT_EQ(RenderSettings::fogDensity, 0.05f);
  // A later scene with its own section starts from the defaults.
  ASSERT_TRUE(Load(R"({"render": {"fogDensity": 0.02}})"_json, &err));
  EXPECT_FALSE(RenderSettings::fog);
}

TEST(MeshShapesTest, EveryTriangleOfTheClosedShapesFacesOutwards) {
  // The renderer culls back faces, so a triangle wound the wrong way is a
  // hole in the mesh.
  for (const char* name : {"Sphere", "Box", "RoundedBox", "Cylinder", "Popcorn", "Coin", "Gem", "Star", "Cone", "Wedge"}) {
    SCOPED_TRACE(name);
    Mesh* m = MeshLibrary::Get().Find(name);
    ASSERT_NE(m, nullptr);
    ASSERT_GT(m->triangleCount(), 0);
    int inward = 0;
    for (size_t t = 0; t + 2 < m->indices.size(); t += 3) {
      const glm::vec3 a = m->vertices[m->indices[t]].position, b = m->vertices[m->indices[t + 1]].position,
                      c = m->vertices[m->indices[t + 2]].position;
      const glm::vec3 n = glm::cross(b - a, c - a);
      if (glm::dot(n, n) < 1e-14f) continue;  // degenerate slivers at poles
      if (glm::dot(n, (a + b + c) / 3.f - m->boundsCenter) < 0) ++inward;
    }
    EXPECT_EQ(inward, 0);
    EXPECT_LE(m->boundsRadius, 0.9f) << "unit shapes fit a unit box";
  }
  EXPECT_TRUE(MeshLibrary::Get().Find("Sphere")->sphereImpostor);
}

}  // namespace
}  // namespace md
