#pragma once
// Animator: named parameters that drive poses. A bool parameter ("IsOpen")
// moves its motions to their `to` pose while true and back to `from` while
// false; a float parameter ("Weight") blends them by its value, clamped to
// 0..1. Each motion covers the way between poses in `duration` seconds of game
// time (0: at once). Enabling the animator puts every motion at the pose its
// parameter asks for at once; a disabled animator leaves the poses where they
// are.
//
// Scene fields: bools and floats (the parameter names, with their start
// values), motions: [{"parameter": "Weight", "target": "./Piece0",
// "property": "localPosition" | "localEulerAngles" | "localScale",
// "from": [x, y, z], "to": [x, y, z], "duration": 0.1}].
#include <glm/glm.hpp>
#include <map>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace md {

class Animator : public Component {
 public:
  enum class Property { kLocalPosition, kLocalEulerAngles, kLocalScale };
  struct Motion {
    std::string parameter;
    Object* target = nullptr;
    Property property = Property::kLocalPosition;
    glm::vec3 from{0.f};
    glm::vec3 to{0.f};
    float duration = 0.f;
    float weight = 0.f;  // where the motion stands, 0 = from, 1 = to
  };

  std::map<std::string, bool> bools;
  std::map<std::string, float> floats;
  std::vector<Motion> motions;

  void SetBool(const std::string& name, bool value);
  bool GetBool(const std::string& name) const;
  void SetFloat(const std::string& name, float value);
  float GetFloat(const std::string& name) const;

  // Puts every motion at once at the pose its parameter asks for (what an
  // enable does), e.g. after the targets were moved by something else.
  void Rebind();

  void OnEnable() override { Rebind(); }
  void Update() override;

 private:
  float Goal(const Motion& m) const;
  static void Apply(const Motion& m);
};

template <>
struct FieldCodec<Animator::Motion> {
  static void Read(const json& j, Animator::Motion& out, FieldContext& ctx);
  static void Remap(Animator::Motion& m, const RemapMap& map) {
    FieldCodec<Object*>::Remap(m.target, map);
  }
};
template <>
struct FieldCodec<std::map<std::string, bool>> {
  static void Read(const json& j, std::map<std::string, bool>& out, FieldContext& ctx);
};
template <>
struct FieldCodec<std::map<std::string, float>> {
  static void Read(const json& j, std::map<std::string, float>& out, FieldContext& ctx);
};

}  // namespace md
