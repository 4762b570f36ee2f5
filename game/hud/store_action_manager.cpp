/*
 * Loops a fall of physics balls while its object is shown. Awake records each ball's start place
 * and then hides the object; OnEnable puts the balls back and starts FallLoop, which repeats this
 * every `wait` seconds until OnDisable.
 */
#include "game/hud/store_action_manager.h"

#include "engine/core/registry.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"

namespace md {

StoreActionManager* StoreActionManager::instance = nullptr;

void StoreActionManager::Awake() {
  if (!instance) instance = this;
  Object* self = gameObject();
  ballSet = self->childCount() > 2 ? self->child(2) : nullptr;
  if (ballSet) {
    for (int i = 0; i < kBallCount && i < ballSet->childCount(); ++i) {
      Object* b = ballSet->child(i);
      actionBallMeshFilter[size_t(i)] = b->GetComponent<MeshRenderer>();
      actionBalls[size_t(i)] = b->GetComponent<Rigidbody>();
      startPosSet[size_t(i)] = b->transform().localPosition();
    }
  }
  // Until this is cleared OnEnable does nothing, as there are no recorded places to restart from.
  isFirst = false;
  self->SetActive(false);
}

void StoreActionManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void StoreActionManager::Restart() {
  if (!ballSet) return;
  for (int i = 0; i < kBallCount && i < ballSet->childCount(); ++i) {
    if (Rigidbody* rb = actionBalls[size_t(i)]) {
      // Moving a ball alone would let it keep the speed of its last fall.
      rb->SetVelocity(glm::vec3(0));
      rb->SetAngularVelocity(glm::vec3(0));
    }
    ballSet->child(i)->transform().SetLocalPosition(startPosSet[size_t(i)]);
  }
}

void StoreActionManager::OnEnable() {
  if (isFirst) return;
  Restart();
  if (ballSet) ballSet->SetActive(true);
  StartRoutine("FallLoop", FallLoop());
}

Routine StoreActionManager::FallLoop() {
  for (;;) {
    co_await Seconds(wait);
    Restart();
  }
}

void StoreActionManager::OnDisable() {
  if (ballSet) ballSet->SetActive(false);
  // Ends FallLoop, so showing the store again starts one fresh loop with a full wait.
  StopAllRoutines();
}

void StoreActionManager::ChangeActionBallMesh(Mesh* newMesh) {
  for (MeshRenderer* mr : actionBallMeshFilter) {
    if (mr) mr->SetMesh(newMesh);
  }
}

MD_REGISTER(StoreActionManager) {
  t.Field("wait", &StoreActionManager::wait);
}

}  // namespace md
