#pragma once
// The store's preview: 40 balls of the chosen skin that fall, and after 3 s
// start again from where the scene put them. It hides its own object when it
// wakes, so it shows only when the store shows it. Child 2 of its object holds
// the balls as its children 0 to 39.
#include <array>

#include "engine/core/component.h"

namespace md {

class Mesh;
class MeshRenderer;
class Rigidbody;

class StoreActionManager : public Component {
 public:
  static StoreActionManager* instance;
  static constexpr int kBallCount = 40;

  std::array<Rigidbody*, kBallCount> actionBalls{};
  std::array<MeshRenderer*, kBallCount> actionBallMeshFilter{};
  std::array<glm::vec3, kBallCount> startPosSet{};
  float wait = 3.f;  // length of one fall
  Object* ballSet = nullptr;
  bool isFirst = true;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  void ChangeActionBallMesh(Mesh* newMesh);

 private:
  void Restart();
  Routine FallLoop();
};

}  // namespace md
