#pragma once
// The store's preview balls; the store gives them the chosen skin's mesh.
#include "engine/core/component.h"

namespace md {

class Mesh;

class StoreActionManager : public Component {
 public:
  static StoreActionManager* instance;
  Mesh* mesh = nullptr;

  void Awake() override;
  void OnDestroy() override;
  void ChangeActionBallMesh(Mesh* newMesh) { mesh = newMesh; }
};

}  // namespace md
