// Scene files from outside: nesting, fan-out, the limits fields declare and
// the managers components call are all checked before anything is built, and
// every refusal names the file and the object path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/json_read.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "support/engine_fixture.h"

namespace md {
namespace {

namespace fs = std::filesystem;

// Each test writes its scene files into its own temporary directory, points the engine at it, and
// checks either that a load succeeds or, through Refused, which error it gives.
class SceneLimitsTest : public test::EngineTest {
 protected:
  // The seed, test name and process id keep tests that run in parallel out of each other's
  // directories, since TearDown deletes the whole tree.
  fs::path dir =
      fs::temp_directory_path() /
      ("md_scene_limits_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
       "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
       std::to_string(::getpid()));
  void SetUp() override {
    // Write opens files but creates no folders, so names such as prefabs/a.json depend on this.
    fs::create_directories(dir / "prefabs");
    engine.SetScenesDir(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name) << text;
  }
  // Loads dir/<name>.json and returns the error; the load must be refused.
  std::string Refused(const std::string& name) {
    std::string err;
    // A refused load must leave the active scene as it was, so the pointer is compared before and
    // after.
    Scene* before = engine.activeScene();
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value.
    EXPECT_FALSE(engine.LoadSceneNow(name, &err)) << name << " loaded";
    EXPECT_EQ(engine.activeScene(), before);
    return err;
  }
};

// Repeats the opening text n times, puts inner in the middle and closes n times: "[", "", "]" and
// 3 give "[[[]]]". An empty close leaves the document unfinished.
std::string Nested(const std::string& open, const std::string& inner, const std::string& close,
                   int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += open;
  s += inner;
  for (int i = 0; i < n; ++i) s += close;
  return s;
}

TEST_F(SceneLimitsTest, DeepNestingIsRefusedWithAClearError) {
  // The cases reach the depth checks by different ways: nested objects, an array inside a field,
  // text that never closes, and a tree just one level past kMaxSceneDepth. The error for each must
  // name the file and speak of nesting.
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"5000 levels of children",
       R"({"objects":[)" + Nested(R"({"name":"D","children":[)", "{}", "]}", 5000) + "]}"},
      {"deep arrays in a field",
       R"({"objects":[{"name":"G","components":[{"type":"BoxCollider","center":)" +
           Nested("[", "", "]", 30000) + "}]}]}"},
      {"an unclosed deep array", Nested("[", "", "", 30000)},
      {"children within the JSON limit but past the object limit",
       R"({"objects":[)" + Nested(R"({"name":"D","children":[)", "{}", "]}", kMaxSceneDepth + 1) +
           "]}"},
  };
  for (auto& c : cases) {
    Write("deep.json", c.text);
    const std::string err = Refused("deep");
    EXPECT_NE(err.find((dir / "deep.json").string()), std::string::npos) << c.what << ": " << err;
    EXPECT_NE(err.find("nest"), std::string::npos) << c.what << ": " << err;
  }
  // A deep document already in memory is refused before it is copied.
  const nlohmann::json deep =
      ParseJsonLimited(R"({"objects":[)" + Nested("[", "", "]", 5000) + "]}", 1 << 20);
  std::string err;
  EXPECT_FALSE(engine.LoadSceneFromJson(deep, "mem.json", &err));
  // There is no file on disk here; the name passed to the loader takes the place of the path in
  // the message.
  EXPECT_NE(err.find("mem.json: nests deeper than"), std::string::npos) << err;
}

TEST_F(SceneLimitsTest, PrefabFanOutIsCappedByTheObjectsAScenesMayBuild) {
  // Six prefabs of ten children each: a million objects from 2 KB of files.
  const char* chain[] = {"a", "b", "c", "d", "e", "f"};
  // Each file lists the next one ten times, so every link in the chain multiplies the objects by
  // ten while adding only a few lines of text.
  for (int i = 0; i < 6; ++i) {
    std::string children;
    // The condition i < 5 leaves f without children, which ends the chain.
    for (int k = 0; k < 10 && i < 5; ++k)
      children +=
          std::string(k ? "," : "") + R"({"prefab":"prefabs/)" + chain[i + 1] + R"(.json"})";
    Write(std::string("prefabs/") + chain[i] + ".json",
          std::string(R"({"name":")") + chain[i] + R"(","children":[)" + children + "]}");
  }
  Write("fan.json", R"({"objects":[{"name":"Root","prefab":"prefabs/a.json"}]})");
  const std::string err = Refused("fan");
  // Root takes the place of a, so the path goes on with b. It reaches down to an f because the cap
  // is met while the deepest level is being built.
  EXPECT_NE(err.find("fan.json: /Root/b/c/d/e/f"), std::string::npos) << err;
  EXPECT_NE(err.find("builds more than " + std::to_string(kMaxSceneObjects) + " objects"),
            std::string::npos)
      << err;
  // Within the cap the same prefabs load.
  Write("small.json", R"({"objects":[{"name":"Root","prefab":"prefabs/d.json"}]})");
  std::string e2;
  // Root stands for d here, with 10 e below it and 10 f below each of those: 1 + 10 + 100 = 111
  // objects.
  ASSERT_TRUE(engine.LoadSceneNow("small", &e2)) << e2;
  EXPECT_NE(engine.Find("/Root/e/f"), nullptr);
}

TEST_F(SceneLimitsTest, FieldLimitsAndOddValuesAreRefusedNamingFileObjectAndField) {
  const std::string twenty = "[3,3,4,5,5,3,5,6,3,4,6,3,6,4,5,4,5,6,6,5]";
  // The large integers are chosen for what a careless narrowing to 32 bits would leave: 4294967301
  // is 2^32 + 5 and would pass as layer 5, and 4294967298 would pass as 2. 1e300 fits a double but
  // no float, 1e12 fits a float but not the field's limit, and 1e999 fits no double, so the JSON
  // parser itself refuses it. A "?" in a path stands for an object whose name could not be read.
  struct Case {
    std::string objects;
    std::string expect;
  } cases[] = {
      {R"({"name":"S","components":[{"type":"StageManager","fixStageLength":[3,3,4,5,5,3,5,6,3,4,6,3,6,4,5,4,5,6,6,9]}]})",
       "/S: StageManager.fixStageLength: [19]: 9 is outside 3..6"},
      {R"({"name":"S","components":[{"type":"StageManager","fixStageLength":[3,4,5]}]})",
       "/S: StageManager.fixStageLength: expected at least 20 values, found 3"},
      {R"({"name":"Goal","components":[{"type":"GoalSet","lengthPosY":[-105,-145,-185]}]})",
       "/Goal: GoalSet.lengthPosY: expected at least 4 values, found 3"},
      {R"({"name":"Goal","components":[{"type":"GoalSet","lengthPosY":[-105,-145,-185,-1e12]}]})",
       "/Goal: GoalSet.lengthPosY: [3]: -1000000000000.0 is outside"},
      {R"({"name":"Wall","components":[{"type":"BoxCollider","center":[1e12,0,0]}]})",
       "/Wall: BoxCollider.center: [0]: 1000000000000.0 is outside"},
      {R"({"name":"Wall","transform":{"position":[0,1e12,0]}})",
       "/Wall: transform.position: 1000000000000.0 is outside"},
      {R"({"name":"Ball","components":[{"type":"SphereCollider","radius":1e300}]})",
       "/Ball: SphereCollider.radius: number 1e+300 is out of range"},
      {R"({"name":"L","layer":4294967301})", "/L: layer: expected an integer from 0 to 31"},
      {R"({"name":"G","components":[{"type":"CalcBrick","calcValue":4294967298}]})",
       "/G: CalcBrick.calcValue: integer 4294967298 is out of range"},
      {R"({"name":5})", "/?: name: expected a text"},
      {R"({"name":"N","layer":1e999})", "odd.json: not valid JSON ("},
      {R"({"name":"P","children":[{"name":5}]})", "/P/?: name: expected a text"},
      {R"({"name":"I","prefab":"prefabs/bad_components.json","components":[{"type":"BoxCollider"}]})",
       "prefabs/bad_components.json: /I: components: expected an array"},
      {R"({"name":"I","prefab":"prefabs/bad_children.json","children":[{"name":"X"}]})",
       "prefabs/bad_children.json: /I: children: expected an array"},
  };
  // The two prefabs hold an object where an array belongs, while the scene adds entries of its own
  // to the same list. The error must name the prefab, as that is the file to correct.
  Write("prefabs/bad_components.json", R"({"name":"Bad","components":{"type":"BoxCollider"}})");
  Write("prefabs/bad_children.json", R"({"name":"Bad","children":{"a":1}})");
  for (auto& c : cases) {
    Write("odd.json", R"({"objects":[)" + c.objects + "]}");
    const std::string err = Refused("odd");
    EXPECT_NE(err.find(c.expect), std::string::npos) << c.objects << "\n  got: " << err;
    // rfind with position 0 tests for a prefix. Errors that begin with a prefab's path are not
    // expected to name odd.json as well.
    const bool inPrefab = c.expect.rfind("prefabs/", 0) == 0;
    if (!inPrefab) {
      EXPECT_NE(err.find((dir / "odd.json").string()), std::string::npos) << "the file: " << err;
    }
  }
  // Numbers in the scene's sections are read as floats and ints.
  for (const char* section : {R"("physics":{"gravity":[0,-1e300,0]})",
                              R"("physics":{"ignoreLayerCollisions":[[4294967306,1]]})"}) {
    // The object list is empty, so nothing but the physics section can cause the refusal.
    Write("odd.json", std::string("{") + section + R"(,"objects":[]})");
    const std::string err = Refused("odd");
    EXPECT_NE(err.find("odd.json: physics."), std::string::npos) << err;
    EXPECT_NE(err.find("is out of range"), std::string::npos) << err;
  }
  // The limits pass values the game uses.
  Write("ok.json",
        R"({"objects":[{"name":"GameEventManager","components":[{"type":"GameEventManager"}]},
      {"name":"S","components":[{"type":"StageManager","fixStageLength":)" +
            twenty + R"(}]},
      {"name":"Wall","layer":31,"transform":{"position":[0,-225,0]},"components":[{"type":"BoxCollider","center":[0,1,0]}]}]})");
  std::string err;
  // The scene includes a GameEventManager because StageManager is refused without one. Layer 31 is
  // the highest allowed, and the twenty lengths all lie within 3 to 6.
  EXPECT_TRUE(engine.LoadSceneNow("ok", &err)) << err;
}

TEST_F(SceneLimitsTest, AComponentWhoseManagerIsMissingIsRefusedAtLoad) {
  // StageManager is the only component in the scene, so the manager it needs can't come from
  // another object.
  Write("nomgr.json", R"({"objects":[{"name":"Stage","components":[{"type":"StageManager"}]}]})");
  const std::string err = Refused("nomgr");
  EXPECT_NE(
      err.find("/Stage: StageManager needs a GameEventManager in the scene, and there is none"),
      std::string::npos)
      << err;
}

// The fuzz harness's seeds (deep, wide, fan-out, odd values, past
// findings) and the game's scenes: each builds or is refused with a
// SceneError, never anything else.
TEST_F(SceneLimitsTest, TheFuzzSeedsLoadOrAreRefusedCleanly) {
  const fs::path src = MD_SOURCE_DIR;
  // References such as prefabs/x.json are resolved against dir, so these folders are copied there
  // under the same names.
  for (const char* sub : {"designs", "prefabs"})
    fs::copy(src / "scenes" / sub, dir / sub,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::copy(src / "tools/fuzz/prefabs", dir / "prefabs", fs::copy_options::overwrite_existing);
  std::vector<fs::path> inputs;
  for (auto& e : fs::directory_iterator(src / "tools/fuzz/seeds")) inputs.push_back(e.path());
  for (auto& e : fs::directory_iterator(src / "scenes"))
    if (e.path().extension() == ".json") inputs.push_back(e.path());
  // With hardly any inputs the loop below would pass while testing next to nothing.
  ASSERT_GT(inputs.size(), 10u);
  int built = 0, refused = 0;
  for (auto& in : inputs) {
    std::ifstream f(in, std::ios::binary);
    // istreambuf_iterator keeps whitespace, which istream_iterator would skip. The extra
    // parentheses stop the line from being read as a function declaration.
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Only SceneError is caught. An exception of another type leaves the test body and fails it,
    // which is the point of the test.
    try {
      SceneDoc doc = ParseSceneText(text, in.filename().string(), dir, "seed");
      auto scene = BuildScene(doc, -1);
      ++built;
    } catch (const SceneError& e) {
      const std::string what = e.what();
      // A refusal must begin with the name of the input or of a prefab, so that the reader knows
      // which file to open.
      EXPECT_TRUE(what.rfind(in.filename().string(), 0) == 0 || what.rfind("prefabs/", 0) == 0)
          << what;
      ++refused;
    }
  }
  // If all inputs built, or all were refused, one of the two outcomes would have gone untested.
  EXPECT_GT(built, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace md
