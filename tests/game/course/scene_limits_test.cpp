// The limits the scene generator holds the designs to
// (tools/scenegen/game_limits.json) are the game's: each is tried on the
// game's own scene loader, at its edge and just past it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/json_read.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"

namespace md {
namespace {

using nlohmann::json;

// Reads the generator's limits from its JSON file and tries them on ParseSceneJson, one throwaway
// single-object scene per probe. Both tests ask Takes whether the loader accepts a scene;
// TakesField wraps one component field for it. The path is built from MD_SOURCE_DIR, so the
// working directory does not matter.
json Limits() {
  std::ifstream in(std::string(MD_SOURCE_DIR) + "/tools/scenegen/game_limits.json");
  return json::parse(in);
}

// Whether the loader takes a scene of one object carrying `component`.
bool Takes(const json& object, std::string* why = nullptr) {
  const json doc = {{"objects", json::array({object})}};
  // Only a SceneError counts as a refusal; another exception leaves this function and fails the
  // test.
  try {
    ParseSceneJson(doc, "probe.json", std::string(MD_SOURCE_DIR) + "/scenes", "probe", nullptr);
    return true;
  } catch (const SceneError& e) {
    if (why) *why = e.what();
    return false;
  }
}

bool TakesField(const std::string& type, const std::string& field, const json& value,
                std::string* why = nullptr) {
  return Takes({{"name", "Piece"}, {"components", {{{"type", type}, {field, value}}}}}, why);
}

TEST(SceneLimitsTest, TheGeneratorsSceneLimitsAreTheLoaders) {
  const json scene = Limits()["scene"];
  EXPECT_EQ(scene["max_objects"].get<size_t>(), kMaxSceneObjects);
  EXPECT_EQ(scene["max_depth"].get<int>(), kMaxSceneDepth);
  EXPECT_EQ(scene["max_json_depth"].get<int>(), kMaxJsonDepth);
  const std::pair<const char*, const char*> transforms[] = {
      {"position", "max_position"}, {"scale", "max_scale"}, {"rotation", "max_rotation"}};
  for (const auto& [key, limit] : transforms) {
    SCOPED_TRACE(key);
    const double edge = scene[limit].get<double>();
    auto object = [&](double v) {
      return json{{"name", "Piece"}, {"transform", {{key, {0, 0, v}}}}};
    };
    std::string why;
    EXPECT_TRUE(Takes(object(edge), &why)) << why;
    EXPECT_TRUE(Takes(object(-edge), &why)) << why;
    // The very next double above the edge: a loader that narrowed to float before comparing could
    // round it back and take it.
    EXPECT_FALSE(Takes(object(std::nextafter(edge, 2 * edge))));
  }
}

TEST(SceneLimitsTest, TheFieldsADesignSetsHaveTheGamesKindsAndRanges) {
  // Kept in a named value because items() below refers to it while the loops run.
  const json fields = Limits()["fields"];
  for (const auto& [type, list] : fields.items()) {
    ASSERT_NE(ComponentRegistry::Get().Find(type), nullptr) << type;
    for (const auto& [field, limit] : list.items()) {
      SCOPED_TRACE(type + "." + field);
      const std::string kind = limit["kind"];
      std::vector<std::pair<json, bool>> probes;  // value, taken
      if (kind == "bool") {
        probes = {{true, true}, {false, true}, {1, false}, {"true", false}};
      } else if (kind == "int") {
        // 64-bit, so that with the int32 defaults lo - 1 and hi + 1 do not overflow: hi + 1 is
        // 2147483648.
        const int64_t lo = limit.value("min", int64_t(std::numeric_limits<int32_t>::min()));
        const int64_t hi = limit.value("max", int64_t(std::numeric_limits<int32_t>::max()));
        // Cut to 32 bits, 1 << 40 would become 0, so this probe catches a loader that narrows
        // before it checks the range.
        probes = {{lo, true},
                  {hi, true},
                  {lo - 1, false},
                  {hi + 1, false},
                  {int64_t(1) << 40, false},
                  {1.5, false},
                  {true, false},
                  {"1", false}};
      } else {
        ASSERT_EQ(kind, "float");
        const double lo = limit.value("min", -double(std::numeric_limits<float>::max()));
        const double hi = limit.value("max", double(std::numeric_limits<float>::max()));
        // 1e39 is a finite double but beyond the largest float, about 3.4e38.
        probes = {{lo, true}, {hi, true}, {0.5, true}, {1e39, false}, {"1", false}, {true, false}};
        // Without a "max", hi is the largest float, and the next double would round back to it, so
        // this probe needs a stated limit. The + 1 keeps the target above hi when hi is 0.
        if (limit.contains("max")) probes.push_back({std::nextafter(hi, 2 * hi + 1), false});
      }
      for (const auto& [value, taken] : probes) {
        std::string why;
        EXPECT_EQ(TakesField(type, field, value, &why), taken) << value.dump() << ": " << why;
      }
    }
  }
}

}  // namespace
}  // namespace md
