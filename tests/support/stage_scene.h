/*
 * Builds the scene in memory as one JSON document, from the inside out: gates go into a holder,
 * the holder into a design, designs into a slot, slots into the course. Each level is copied into
 * its parent, so it has to be complete before it is added.
 */
#pragma once
// A small game scene for stage-flow tests: the managers in the order the
// game scene keeps them, six segment slots of 21 designs, each design's
// holder with four gates and a camera trigger, and the goal.
#include <nlohmann/json.hpp>
#include <string>

namespace md::test {

inline nlohmann::json StageSceneJson() {
  using nlohmann::json;
  json objects = json::array();
  // The extra braces matter: one level fewer would make "components" a single object instead of an
  // array of objects.
  objects.push_back(
      {{"name", "GameEventManager"}, {"components", {{{"type", "GameEventManager"}}}}});
  objects.push_back(
      {{"name", "ColorEventManager"}, {"components", {{{"type", "ColorEventManager"}}}}});
  json slots = json::array();
  json course = {{"name", "Course"}, {"children", json::array()}};
  for (int s = 0; s < 6; ++s) {
    json slot = {{"name", "Slot" + std::to_string(s)},
                 {"components", {{{"type", "StageListController"}}, {{"type", "StageNameSet"}}}},
                 {"children", {{{"name", "Frame"}}, {{"name", "Walls"}}}}};
    // Frame and Walls take child indices 0 and 1, so a design's number equals its index in the
    // slot: D2 sits at 2, D22 at 22.
    for (int d = 2; d <= 22; ++d) {
      json holder = {{"name", "Holder"}, {"children", json::array()}};
      for (int g = 0; g < 4; ++g) {
        holder["children"].push_back(
            {{"name", "Gate" + std::to_string(g)}, {"components", {{{"type", "CalcBrick"}}}}});
      }
      holder["children"].push_back({{"name", "Cam"}, {"components", {{{"type", "CamChange"}}}}});
      slot["children"].push_back(
          {{"name", "D" + std::to_string(d)}, {"active", false}, {"children", {holder}}});
    }
    course["children"].push_back(slot);
    // This path has to match the names given to the course and slot above.
    slots.push_back("/Course/Slot" + std::to_string(s));
  }
  objects.push_back(
      {{"name", "StageManager"},
       {"components", {{{"type", "StageManager"}, {"stageList", slots}, {"goal", "/Goal"}}}}});
  objects.push_back({{"name", "UIManager"}, {"components", {{{"type", "UIManager"}}}}});
  objects.push_back({{"name", "BallController"}, {"components", {{{"type", "BallController"}}}}});
  objects.push_back(course);
  objects.push_back({{"name", "Goal"},
                     {"transform", {{"position", {0, -50, -1.5}}}},
                     {"components", {{{"type", "GoalSet"}}}}});
  return json{{"objects", objects}};
}

}  // namespace md::test
