// Scene files: refused loads name the file, object path and field, and
// create nothing; prefabs; references; determinism of headless runs; world
// poses kept between reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/core/scene_loader.h"
#include "engine/core/time.h"
#include "engine/render/material.h"
#include "support/engine_fixture.h"

namespace md {
namespace {

// Refused sets this count back to 0 before each load, so what a test reads after a refused load is
// the number of Gates built during that load alone.
int g_made = 0;

// Has one field of each kind the loader must check: a whole number, a decimal, a pointer to
// another component, a list of colours and a binding. Its constructor counts, which lets a test
// tell a scene refused before anything was built from one that was built and then thrown away.
class Gate : public Component {
 public:
  Gate() { ++g_made; }
  int calcValue = 2;
  float speed = 1;
  Gate* pair = nullptr;
  std::vector<Color> colours;
  Binding onHit;
};
// The strings are the keys a scene may use and the names that appear in error messages. A key with
// no line here, such as the misspelt calcVlue in a case below, is refused as an unknown field.
MD_REGISTER(Gate) {
  t.Field("calcValue", &Gate::calcValue);
  t.Field("speed", &Gate::speed);
  t.Field("pair", &Gate::pair);
  t.Field("colours", &Gate::colours);
  t.Field("onHit", &Gate::onHit);
}

// Moves by random steps; two runs with the same seed must agree.
class Wanderer : public Component {
 public:
  void FixedUpdate() override {
    transform().Translate(
        glm::vec3(Random::Stream("test").Float(-1, 1), Random::Stream("test").Float(-1, 1), 0) *
        Time::fixedDeltaTime());
  }
  void Update() override { hops += Random::Stream("test").Int(0, 3); }
  int hops = 0;
};
MD_REGISTER(Wanderer) {}

// Types of this file's tests defined further down.
void RegisterType_Keeper();
void RegisterType_Lamp();
void RegisterType_LampSwitch();

class SceneTest : public test::EngineTest {
 protected:
  void SetUp() override {
    RegisterType_Gate();
    RegisterType_Wanderer();
    RegisterType_Keeper();
    RegisterType_Lamp();
    RegisterType_LampSwitch();
  }
  std::string Refused(const nlohmann::json& j) {
    g_made = 0;
    std::string err;
    Scene* before = engine.activeScene();
    EXPECT_FALSE(engine.LoadSceneFromJson(j, "scenes/bad.json", &err));
    EXPECT_EQ(engine.activeScene(), before) << "a refused scene must not replace the current one";
    return err;
  }
};

// Each document has one fault, so the message can be traced to one rule. In the '/H' case the
// target stands after the object that refers to it, and the error is still a missing Gate, not a
// missing object: paths are looked up in the whole document, not just in the part already read.
TEST_F(SceneTest, RefusedLoadsNameFileObjectPathAndFieldAndBuildNothing) {
  struct Case {
    const char* doc;
    const char* expect;
  } cases[] = {
      {R"({"objects":[{"name":"Course","children":[{"name":"G","components":[{"type":"Nope"}]}]}]})",
       "scenes/bad.json: /Course/G: unknown component type 'Nope'"},
      {R"({"objects":[{"name":"Course","children":[{"name":"G","components":[{"type":"Gate","calcVlue":3}]}]}]})",
       "scenes/bad.json: /Course/G: Gate.calcVlue: unknown field"},
      {R"({"objects":[{"name":"G","components":[{"type":"Gate","calcValue":"three"}]}]})",
       "scenes/bad.json: /G: Gate.calcValue: expected an integer"},
      {R"({"objects":[{"name":"G","components":[{"type":"Gate","pair":"/Missing"}]}]})",
       "scenes/bad.json: /G: Gate.pair: no object at '/Missing'"},
      {R"({"objects":[{"name":"G","components":[{"type":"Gate","pair":"/H"}]},{"name":"H"}]})",
       "scenes/bad.json: /G: Gate.pair: object '/H' has no Gate component"},
      {R"({"objects":[{"name":"G","components":[{"type":"Gate","colours":["#12345"]}]}]})",
       "scenes/bad.json: /G: Gate.colours: expected a colour"},
      {R"({"objects":[{"name":"G","layer":40}]})",
       "scenes/bad.json: /G: layer: expected an integer from 0 to 31"},
      {R"({"objects":[{"name":"G","components":[{"type":"Gate","onHit":{"target":"/G","type":"Gate","op":"Fly"}}]}]})",
       "scenes/bad.json: /G: Gate.onHit: binding: 'Gate' has no operation 'Fly'"},
      {R"({"objets":[]})", "scenes/bad.json: unknown section 'objets'"},
  };
  for (auto& c : cases) {
    const std::string err = Refused(nlohmann::json::parse(c.doc));
    // Looks for the expected text inside the error, so a message may carry more detail before or
    // after it without breaking the test.
    EXPECT_NE(err.find(c.expect), std::string::npos) << "got: " << err;
    // Several cases contain a well-formed Gate type with just one bad value. A count of 0 shows
    // that the checks finish before the first constructor runs.
    EXPECT_EQ(g_made, 0) << "no component may be created for: " << c.doc;
  }
}

TEST_F(SceneTest, ValidSceneResolvesReferencesAndColours) {
  std::string err;
  // The two Gates point at each other, so neither order of building could fill both pointers in
  // one pass. '../B' is relative: it goes up from A to the top level and down to B. '/A' starts
  // from the top.
  ASSERT_TRUE(engine.LoadSceneFromJson(R"({"objects":[
      {"name":"A","components":[{"type":"Gate","calcValue":4,"pair":"../B","colours":["#ff000080",[0,1,0]]}]},
      {"name":"B","components":[{"type":"Gate","pair":"/A"}]}]})"_json,
                                       "ok.json", &err))
      << err;
  auto* a = engine.Find("/A")->GetComponent<Gate>();
  auto* b = engine.Find("/B")->GetComponent<Gate>();
  EXPECT_EQ(a->calcValue, 4);
  EXPECT_EQ(a->pair, b);
  EXPECT_EQ(b->pair, a);
  ASSERT_EQ(a->colours.size(), 2u);
  EXPECT_FLOAT_EQ(a->colours[0].r, 1.f);
  // The last two hex digits are alpha: 80 in hex is 128, and 128 / 255 is about 0.502. The second
  // colour is given as an array of three numbers, the other accepted form.
  EXPECT_NEAR(a->colours[0].a, 128 / 255.f, 1e-6);
  EXPECT_FLOAT_EQ(a->colours[1].g, 1.f);
}

TEST_F(SceneTest, PrefabsMergeOverridesAndRefuseEscapingPaths) {
  // The process id in the folder name keeps test processes that run at the same time from writing
  // to or deleting each other's files.
  auto dir =
      std::filesystem::temp_directory_path() / ("md_prefab_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "prefabs");
  // The stream is a temporary, so it closes and writes out its data at the end of this statement,
  // before the load below reads the file.
  std::ofstream(dir / "prefabs/gate.json")
      << R"({"name":"Gate","components":[{"type":"Gate","calcValue":2,"speed":5}],"children":[{"name":"Cone"}]})";
  engine.SetScenesDir(dir);
  std::string err;
  // The scene gives its own name, position and calcValue, and leaves speed and the child to the
  // prefab.
  ASSERT_TRUE(engine.LoadSceneFromJson(R"({"objects":[{"prefab":"prefabs/gate.json","name":"G1",
      "transform":{"position":[1,2,3]},"components":[{"type":"Gate","calcValue":3}]}]})"_json,
                                       "p.json", &err))
      << err;
  Object* g = engine.Find("/G1");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetComponent<Gate>()->calcValue, 3);
  // 5 can only come from the prefab, since the class default is 1. An override that replaced the
  // whole component instead of merging field by field would give 1 here.
  EXPECT_EQ(g->GetComponent<Gate>()->speed, 5);
  EXPECT_NE(engine.Find("/G1/Cone"), nullptr);
  EXPECT_EQ(g->transform().position(), glm::vec3(1, 2, 3));
  // The path climbs out of the scenes folder with '..'. The expected error is about the path
  // itself, not about a file that cannot be found.
  const std::string e2 = Refused(R"({"objects":[{"prefab":"../secret.json"}]})"_json);
  EXPECT_NE(e2.find("prefab path must stay inside the scenes folder"), std::string::npos) << e2;
  std::filesystem::remove_all(dir);
}

// Runs a headless world for 3 s and returns where the wanderers ended.
std::vector<float> RunWorld(uint64_t seed) {
  RegisterType_Wanderer();
  VirtualClock clock;
  Engine e(clock);
  Random::Seed(seed);
  std::string err;
  EXPECT_TRUE(e.LoadSceneFromJson(
      R"({"objects":[{"name":"W1","components":[{"type":"Wanderer"}]},{"name":"W2","components":[{"type":"Wanderer"}]}]})"_json,
      "w.json", &err));
  for (int i = 0; i < 180; ++i) {
    clock.Advance(1.0 / 60.0);
    e.Frame();
  }
  std::vector<float> out;
  for (const char* n : {"/W1", "/W2"}) {
    const glm::vec3 p = e.Find(n)->transform().position();
    out.insert(out.end(), {p.x, p.y, float(e.Find(n)->GetComponent<Wanderer>()->hops)});
  }
  return out;
}

// A component type that is not registered at startup. It serves the registration test, whose
// attempts to register it must all fail.
class Twin : public Component {
 public:
  int value = 0;
};

void DescribeTwin(TypeBuilder<Twin>& t) {
  t.Field("value", &Twin::value);
}
// The member is an ordinary int, so the refusal comes from the name 'enabled' and not from the
// type of the field.
void DescribeTwinBadly(TypeBuilder<Twin>& t) {
  t.Field("enabled", &Twin::value);
}

TEST(ComponentRegistration, ADuplicateOrAReservedFieldIsAStartupErrorAndChangesNothing) {
  RegisterType_Gate();
  const size_t before = ComponentRegistry::Get().Names().size();
  // A second type under a taken name, a taken class under a new name, and a
  // field that scenes cannot set: each stops the start.
  EXPECT_THROW(RegisterComponentType<Twin>("Gate", &DescribeTwin), std::logic_error);
  EXPECT_THROW(RegisterComponentType<Gate>("GateAgain", [](TypeBuilder<Gate>&) {}),
               std::logic_error);
  EXPECT_THROW(RegisterComponentType<Twin>("Twin", &DescribeTwinBadly), std::logic_error);
  // The same class under its own name again is no fault: a program may
  // register a layer more than once.
  EXPECT_NO_THROW(RegisterType_Gate());
  EXPECT_EQ(ComponentRegistry::Get().Names().size(), before);
  EXPECT_EQ(ComponentRegistry::Get().Find("Gate")->type, std::type_index(typeid(Gate)));
  EXPECT_EQ(ComponentRegistry::Get().Find("Twin"), nullptr);
}

TEST(Determinism, TwoHeadlessRunsWithOneSeedAreIdentical) {
  // The comparison is exact, with no tolerance. The run with seed 43 guards against an empty pass:
  // if the wanderers stood still or the seed were ignored, all three results would be equal.
  const auto a = RunWorld(42), b = RunWorld(42), c = RunWorld(43);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST(RandomSource, IntIncludesBothEndsAndFloatStaysInRange) {
  Random::Seed(7);
  bool lo = false, hi = false;
  for (int i = 0; i < 2000; ++i) {
    const int v = Random::Stream("test").Int(3, 6);
    ASSERT_GE(v, 3);
    ASSERT_LE(v, 6);
    lo |= v == 3;
    hi |= v == 6;
    const float f = Random::Stream("test").Float(0.9f, 1.1f);
    ASSERT_GE(f, 0.9f);
    ASSERT_LE(f, 1.1f);
  }
  EXPECT_TRUE(lo && hi);
}

TEST(RandomSource, StreamsAreIndependentAndRestartWithTheSeed) {
  Random::Seed(7);
  std::vector<uint64_t> course;
  for (int i = 0; i < 8; ++i) course.push_back(Random::Stream("course").Bits());
  // However many draws another stream makes in between, and in whatever order
  // the streams were first used, the course stream gives the same sequence.
  for (int extra : {0, 1, 1000}) {
    Random::Seed(7);
    for (int i = 0; i < 8; ++i) {
      for (int k = 0; k < extra; ++k) Random::Stream("effects").Bits();
      EXPECT_EQ(Random::Stream("course").Bits(), course[size_t(i)]) << extra;
    }
  }
  Random::Seed(7);
  EXPECT_NE(Random::Stream("effects").Bits(), Random::Stream("course").Bits());
  Random::Seed(8);
  EXPECT_NE(Random::Stream("course").Bits(), course[0]);
}

class TransformCache : public test::EngineTest {};

TEST(TransformMath, EulerAppliesZThenXThenYAndRoundTrips) {
  const glm::vec3 e(30, 45, 60);
  const glm::quat q = QuatFromEuler(e);
  const glm::quat expect = glm::angleAxis(glm::radians(45.f), glm::vec3(0, 1, 0)) *
                           glm::angleAxis(glm::radians(30.f), glm::vec3(1, 0, 0)) *
                           glm::angleAxis(glm::radians(60.f), glm::vec3(0, 0, 1));
  // A quaternion and its negative describe the same rotation, so the dot product may be 1 or -1.
  // The product above is read from right to left: z turns first, then x, then y.
  EXPECT_NEAR(std::abs(glm::dot(q, expect)), 1.f, 1e-5);
  const glm::vec3 back = EulerFromQuat(q);
  // The same three angles come back because x is 30, well away from 90 or -90, where the y and z
  // turns share an axis and cannot be told apart.
  EXPECT_NEAR(back.x, 30, 1e-3);
  EXPECT_NEAR(back.y, 45, 1e-3);
  EXPECT_NEAR(back.z, 60, 1e-3);
}

// World poses are kept between reads; every change anywhere up the chain
// (a move, a turn, a scale, a new parent, a copied pose) must show in the
// next read exactly as a fresh product of the local matrices gives it.
TEST_F(TransformCache, WorldPosesFollowEveryChangeUpTheChain) {
  Object* a = engine.CreateObject("a");
  Object* b = engine.CreateObject("b");
  Object* c = engine.CreateObject("c");
  Object* d = engine.CreateObject("d");
  b->SetParent(a, false);
  c->SetParent(b, false);
  a->transform().SetLocalPosition({1, 0, 0});
  b->transform().SetLocalPosition({0, 2, 0});
  b->transform().SetLocalRotation(glm::angleAxis(glm::radians(90.f), glm::vec3(0, 0, 1)));
  c->transform().SetLocalPosition({1, 0, 0});
  d->transform().SetLocalPosition({0, 0, 5});
  const glm::vec3 probe(3, -1, 2);
  // Walks from b up to its root, putting each transform in front, so the matrices multiply from
  // the root down. On the first read, c's local (1, 0, 0) turns by 90 degrees to (0, 1, 0), b's
  // offset makes it (0, 3, 0) and a's makes it (1, 3, 0).
  auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    glm::mat4 m(1.f);
    std::vector<Transform*> chain;
    for (Transform* t = &b->transform(); t; t = t->parent()) chain.insert(chain.begin(), t);
    for (Transform* t : chain) m = m * t->localMatrix();
    const glm::vec3 want = glm::vec3(m * glm::vec4(c->transform().localPosition(), 1));
    // This read also leaves a kept pose behind, so the change before the next check has something
    // stale to clear. Without reads between the changes, a missed update could go unnoticed.
    const glm::vec3 got = c->transform().position();
    EXPECT_NEAR(glm::distance(got, want), 0.f, 1e-5f);
    // Tests the opposite direction: the probe taken into b's space and back through the fresh
    // matrix must land where it started.
    const glm::vec3 back = b->transform().InverseTransformPoint(probe);
    EXPECT_NEAR(glm::distance(glm::vec3(m * glm::vec4(back, 1)), probe), 0.f, 1e-4f);
  };
  check("first read");
  check("read again, nothing changed");
  a->transform().SetLocalPosition({4, 0, 0});
  check("the grandparent moved");
  a->transform().SetLocalEulerAngles({0, 30, 0});
  check("the grandparent turned");
  a->transform().SetLocalScale({2, 1, 1});
  check("the grandparent scaled");
  // The grandparent is now turned and unevenly scaled, so a world position has to be converted
  // into its space before it is stored as a local one.
  b->transform().SetPosition({0, 0, 0});
  check("the parent moved in world space");
  b->SetParent(d, true);
  check("the parent moved under another object");
  // From here the chain is d, b, c, and a is no longer part of it. The change reaches c through a
  // copy, not through one of the single setters used before.
  d->transform().CopyLocalFrom(a->transform());
  check("the new grandparent copied a pose");
  b->SetParent(nullptr, false);
  check("the parent became a root");
}

}  // namespace
}  // namespace md

namespace md {
namespace {

class Keeper : public Component {
 public:
  // Runs while the load is still waking the scene, so the object leaves the scene's roots in the
  // middle of that work. 'Other' stands after it in the file to show that the next root is not
  // skipped.
  void Awake() override { Engine::current()->DontDestroyOnLoad(gameObject()); }
};
MD_REGISTER(Keeper) {}

TEST_F(SceneTest, AsyncLoadIsHeldUntilAllowedAndSurvivorsStay) {
  auto dir =
      std::filesystem::temp_directory_path() / ("md_async_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "boot.json")
      << R"({"objects":[{"name":"Splash","components":[{"type":"Keeper"}]},{"name":"Other"}]})";
  std::ofstream(dir / "game.json")
      << R"({"objects":[{"name":"Hub","components":[{"type":"Gate"}]}]})";
  engine.SetScenesDir(dir);
  ASSERT_TRUE(engine.LoadSceneNow("boot"));
  EXPECT_NE(engine.Find("/Other"), nullptr) << "a root after a survivor still wakes";
  auto op = engine.LoadSceneAsync("game");
  // Must be set before frames run, or the new scene could take over as soon as it is ready.
  op->allowSceneActivation = false;
  RunFor(0.5);
  EXPECT_EQ(engine.activeScene()->name(), "boot");
  // The parse runs on a worker: wait for it (the limit only catches a hang).
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (op->progress() < 0.9f && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Frame();
  }
  EXPECT_FLOAT_EQ(op->progress(), 0.9f) << "loaded and held back";
  EXPECT_EQ(engine.activeScene()->name(), "boot");
  op->allowSceneActivation = true;
  // One frame is enough once activation is allowed, because the file has already been loaded.
  Frame();
  EXPECT_TRUE(op->isDone());
  EXPECT_EQ(engine.activeScene()->name(), "game");
  EXPECT_NE(engine.Find("/Hub"), nullptr);
  EXPECT_EQ(engine.Find("/Other"), nullptr);
  EXPECT_NE(engine.Find("/Splash"), nullptr) << "marked to survive scene loads";
  std::filesystem::remove_all(dir);
}

TEST_F(SceneTest, BuildIndicesNameTheScenesTheProgramRegistered) {
  auto dir =
      std::filesystem::temp_directory_path() / ("md_build_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "title.json") << R"({"objects":[{"name":"Title"}]})";
  std::ofstream(dir / "level.json") << R"({"objects":[{"name":"Level"}]})";
  // Nothing registered: no index names a scene.
  EXPECT_EQ(engine.BuildIndexOf("title"), -1);
  RegisterBuildScenes({"title", "level"});
  {
    VirtualClock c;
    Engine e(c);
    e.SetScenesDir(dir);
    EXPECT_EQ(e.BuildIndexOf("level"), 1);
    e.LoadScene(1);
    c.Advance(1.0 / 60.0);
    e.Frame();
    ASSERT_NE(e.activeScene(), nullptr);
    EXPECT_EQ(e.activeScene()->name(), "level");
    EXPECT_EQ(e.activeScene()->buildIndex(), 1);
    // An index past the list loads nothing.
    e.LoadScene(2);
    c.Advance(1.0 / 60.0);
    e.Frame();
    EXPECT_EQ(e.activeScene()->name(), "level");
  }
  RegisterBuildScenes({});
  std::filesystem::remove_all(dir);
}

// Notes whether it was ever made off the main thread (static initialisation
// runs on it).
const std::thread::id g_mainThread = std::this_thread::get_id();
// Atomic because the constructor would run on a worker thread in the very case this count is there
// to catch.
std::atomic<int> g_lampsMadeElsewhere{0};
class Lamp : public Component {
 public:
  Lamp() {
    if (std::this_thread::get_id() != g_mainThread) ++g_lampsMadeElsewhere;
  }
};
MD_REGISTER(Lamp) {}
// Holds two kinds of reference that are checked in different places: a component in the same scene
// file, and a material looked up by name in the library.
class LampSwitch : public Component {
 public:
  Lamp* lamp = nullptr;
  Material* mat = nullptr;
};
MD_REGISTER(LampSwitch) {
  t.Field("lamp", &LampSwitch::lamp);
  t.Field("mat", &LampSwitch::mat);
}

TEST_F(SceneTest, BackgroundLoadsValidateAgainstWhatWasThereWhenTheyStarted) {
  auto dir = std::filesystem::temp_directory_path() /
             ("md_async_snapshot_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto scene = [&](const char* name, const char* material) {
    std::ofstream(dir / (std::string(name) + ".json"))
        << R"({"objects":[{"name":"Lamp","components":[{"type":"Lamp"}]},)"
        << R"({"name":"Switch","components":[{"type":"LampSwitch","lamp":"/Lamp","mat":")"
        << material << R"("}]}]})";
  };
  scene("early", "CodeMadeEarly");
  scene("late", "CodeMadeLate");
  engine.SetScenesDir(dir);
  MaterialLibrary::Get().GetOrCreate("CodeMadeEarly");
  auto early = engine.LoadSceneAsync("early");
  // The order of these calls is the test. Both loads start before the second material exists, so
  // 'late' must be refused however slow or fast the worker is.
  auto late = engine.LoadSceneAsync("late");
  // Made by the main thread while the loads run: not theirs to see.
  MaterialLibrary::Get().GetOrCreate("CodeMadeLate");
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!(early->isDone() && late->isDone()) && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Frame();
  }
  // Done means finished, not successful: the refused load gets here too, and only its error text
  // tells the two apart.
  ASSERT_TRUE(early->isDone() && late->isDone());
  EXPECT_EQ(early->error(), "");
  EXPECT_NE(late->error().find("unknown material 'CodeMadeLate'"), std::string::npos)
      << late->error();
  EXPECT_EQ(g_lampsMadeElsewhere.load(), 0) << "components are only ever made on the main thread";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace md
