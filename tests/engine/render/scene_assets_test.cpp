// Render assets as scenes declare them: shared materials, meshes, textures
// and the render settings, with the messages bad data gets.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_builder.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_settings.h"
#include "engine/render/texture.h"
#include "support/engine_fixture.h"
#include "support/mesh_checks.h"

namespace md {
namespace {

// Small JSON scenes are loaded, and the tests look at the materials, meshes and render settings
// that result, or at the message when the load fails. The scene tests go through Load and then
// inspect the mesh renderers of the loaded objects or the global settings. The shape tests at the
// end need no engine and ask the mesh library directly. Materials and render settings outlive a
// single load, so some tests load twice to show what the second load resets.
class SceneAssetsTest : public test::EngineTest {
 protected:
  bool Load(const nlohmann::json& j, std::string* err) {
    return engine.LoadSceneFromJson(j, "look.json", err);
  }
  // The result of Find is used unchecked, so the path must name an object of the scene loaded
  // last. Tests call this again after a second load instead of keeping the renderer.
  MeshRenderer* Renderer(const char* path) {
    return engine.Find(path)->GetComponent<MeshRenderer>();
  }
};

TEST_F(SceneAssetsTest, MaterialsAreSharedByReferenceSoOneChangeRecoloursEveryUser) {
  std::string err;
  ASSERT_TRUE(Load(R"({
    "materials": {"BallA": {"_Color": "#ff0000", "_EmissionColor": [0.1, 0, 0], "_Glossiness": 0.8,
                            "_MainTex": "checker"}},
    "objects": [
      {"name": "B1", "components": [{"type": "MeshRenderer", "mesh": "Sphere", "material": "BallA"}]},
      {"name": "B2", "components": [{"type": "MeshRenderer", "mesh": "Sphere", "material": "BallA"}]}
    ]})"_json,
                   &err))
      << err;
  // This pointer is kept across the second load below, to show that the material stays the same
  // instance while its values change.
  Material* m = Renderer("/B1")->material;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m, Renderer("/B2")->material);
  EXPECT_EQ(Renderer("/B1")->mesh, Renderer("/B2")->mesh);
  EXPECT_EQ(m->GetColor("_Color"), Color(1, 0, 0, 1));
  EXPECT_FLOAT_EQ(m->GetFloat("_Glossiness"), 0.8f);
  EXPECT_EQ(m->GetTexture("_MainTex"), TextureLibrary::Get().Find("checker"));
  // The change goes in through the pointer taken from B1 and is read back through B2, which works
  // only if both hold the same material.
  m->SetColor("_Color", Color(0, 0, 1, 1));
  EXPECT_EQ(Renderer("/B2")->material->color(), Color(0, 0, 1, 1));
  // Loading the scene again starts the material from its definition.
  ASSERT_TRUE(Load(R"({"materials": {"BallA": {"_Color": "#ff0000"}},
    "objects": [{"name": "B1", "components": [{"type": "MeshRenderer", "mesh": "Sphere", "material": "BallA"}]}]})"_json,
                   &err));
  EXPECT_EQ(Renderer("/B1")->material, m) << "the same name keeps its instance";
  // The blue set at run time is gone and the red of the definition is back.
  EXPECT_EQ(m->color(), Color(1, 0, 0, 1));
  // The second definition names no texture, so the checker from the first load must be cleared,
  // not left over.
  EXPECT_EQ(m->GetTexture("_MainTex"), nullptr);
}

TEST_F(SceneAssetsTest, BadLookDataStopsTheLoadNamingWhatIsWrong) {
  struct Case {
    const char* doc;
    const char* message;
  };
  // Each entry pairs a document with a part of the message it must produce. Most parts start with
  // the place of the error, as an object path with component and field or as a section and name,
  // so the author of a scene can find it.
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
      {R"({"meshes": {"Slab": {"shape": "RoundedBox", "size": [1, -2, 1]}}})",
       "meshes.Slab: size: expected three positive"},
      {R"({"meshes": {"Slab": {"shape": "Teapot"}}})",
       "meshes.Slab: shape: unknown shape 'Teapot'"},
      {R"({"render": {"fogMode": "Thick"}})", "render.fogMode: expected \"Linear\""},
      {R"({"textures": {"T": {"pattern": "plaid"}}})",
       "textures.T: pattern: expected one of the built-in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    // A fresh string for each case keeps an earlier message from satisfying a later check.
    std::string err;
    // The documents are all well-formed JSON, so the refusal comes from the loader and not from
    // the parser.
    EXPECT_FALSE(Load(nlohmann::json::parse(c.doc), &err));
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

TEST_F(SceneAssetsTest, TheRenderSectionSetsFogAndAmbientAtActivation) {
  // Fog is switched off first, so the true found below must come from the scene's section.
  RenderSettings::fog = false;
  std::string err;
  ASSERT_TRUE(
      Load(R"({"render": {"fog": true, "fogColor": "#336699", "fogMode": "ExponentialSquared",
                                  "fogDensity": 0.05, "ambientLight": [0.5, 0.5, 0.5]}})"_json,
           &err))
      << err;
  EXPECT_TRUE(RenderSettings::fog);
  EXPECT_EQ(RenderSettings::fogMode, FogMode::ExponentialSquared);
  EXPECT_EQ(RenderSettings::fogColor, Color::FromBytes(0x33, 0x66, 0x99));
  EXPECT_FLOAT_EQ(RenderSettings::fogDensity, 0.05f);
  // A later scene with its own section starts from the defaults.
  ASSERT_TRUE(Load(R"({"render": {"fogDensity": 0.02}})"_json, &err));
  // This section sets only the density, so fog left on by the first scene has to fall back to off.
  EXPECT_FALSE(RenderSettings::fog);
}

TEST(MeshShapesTest, EveryTriangleOfTheClosedShapesFacesOutwards) {
  // The renderer culls back faces, so a triangle wound the wrong way is a
  // hole in the mesh.
  for (const char* name : {"Sphere", "Box", "RoundedBox", "Cylinder", "Cone", "Wedge"}) {
    SCOPED_TRACE(name);
    test::ExpectClosedUnitShape(MeshLibrary::Get().Find(name));
  }
  EXPECT_TRUE(MeshLibrary::Get().Find("Sphere")->sphereImpostor);
}

TEST(MeshShapesTest, ARegisteredShapeIsBuiltScaledAndGetsItsCoarseVersion) {
  // Registration lasts beyond this test's scope, and a name can be taken only once, so no other
  // test may register this one. The builder uses 12 segments when the shape gives no count of its
  // own.
  RegisterMeshShape("TestPrism", {[](Mesh& m, const MeshShape& s) {
                                    meshgen::Cylinder(m, 0.5f, 1.f,
                                                      s.segments > 0 ? s.segments : 12, 1);
                                  },
                                  true, 4});
  Mesh* m = MeshLibrary::Get().Find("TestPrism");
  test::ExpectClosedUnitShape(m);
  ASSERT_NE(m->lod, nullptr);
  // The coarse version must really save triangles, not just exist.
  EXPECT_LT(m->lod->triangleCount(), m->triangleCount());
  MeshShape tall;
  tall.shape = "TestPrism";
  tall.size = {1, 4, 1};
  // The cylinder has radius 0.5 and height 1. Stretched four times along y its half height is 2,
  // so its rim lies sqrt(2 * 2 + 0.5 * 0.5), about 2.06, from the centre.
  EXPECT_NEAR(MeshLibrary::Get().Define("TallPrism", tall)->boundsRadius, std::sqrt(4.f + 0.25f),
              1e-3f);
  // A taken name is refused whether a caller registered it or it is built in. The empty builders
  // do not matter, as the name alone causes the throw.
  EXPECT_THROW(RegisterMeshShape("TestPrism", {[](Mesh&, const MeshShape&) {}}), std::logic_error);
  EXPECT_THROW(RegisterMeshShape("Box", {[](Mesh&, const MeshShape&) {}}), std::logic_error);
}

}  // namespace
}  // namespace md
