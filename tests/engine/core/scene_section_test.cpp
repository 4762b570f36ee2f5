// Declared scene sections refuse what is not an object, name the entry and
// file of a bad definition, and apply their entries in the document's order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/scene.h"

namespace md {
namespace {

using nlohmann::json;

std::string Refusal(const SceneSection& s, const json& j) {
  try {
    s.validate(j, "a.json");
  } catch (const SceneError& e) {
    return e.what();
  }
  return "";
}

TEST(SceneSectionTest, DeclaredSectionsNameWhatIsWrong) {
  DeclareNamedSection("test_widgets", [](const SectionEntry& e) {
    if (!e.def.is_number()) e.Fail("expected a number");
  });
  DeclareSceneSection("test_settings", [](const json& j, const std::string& file) {
    if (j.contains("bad")) throw SceneError(file + ": test_settings: bad");
  });
  const SceneSection* named = FindSceneSection("test_widgets");
  const SceneSection* plain = FindSceneSection("test_settings");
  ASSERT_TRUE(named && plain);
  struct Case {
    const SceneSection* section;
    json j;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {named, json::array(), "a.json: test_widgets: expected an object of named test_widgets"},
      {named, json{{"one", 1}, {"two", "x"}}, "a.json: test_widgets.two: expected a number"},
      {named, json{{"one", 1}}, ""},
      {plain, 3, "a.json: test_settings: expected an object"},
      {plain, json{{"bad", 1}}, "a.json: test_settings: bad"},
      {plain, json::object(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Refusal(*c.section, c.j), c.refusal) << c.j.dump();
  EXPECT_FALSE(named->apply) << "no apply given, none made";
}

TEST(SceneSectionTest, NamedEntriesApplyEachDefinitionInTheSectionsOrder) {
  std::vector<std::string> seen;
  DeclareNamedSection(
      "test_ordered", [](const SectionEntry&) {},
      [&](const std::string& name, const json& def) { seen.push_back(name + "=" + def.dump()); });
  const json j = json::parse(R"({"b": 1, "a": 2})");
  FindSceneSection("test_ordered")->apply(j);
  // Each entry with its definition, in the order the section holds them
  // (nlohmann::json keeps keys sorted).
  EXPECT_EQ(seen, (std::vector<std::string>{"a=2", "b=1"}));
  RegisterSceneSection("test_ordered", SceneSection{});
}

}  // namespace
}  // namespace md
