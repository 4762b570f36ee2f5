/*
 * Hands the view to the first ball that enters the trigger, after starting the goal camera if the
 * trigger is marked last. The box collider doubles as the "already fired" flag. A stage reset or a
 * disable re-arms it and clears the last mark, so SetLastCam must be called again afterwards.
 */
#include "game/camera/cam_change.h"

#include "engine/camera/virtual_camera.h"
#include "engine/core/manager.h"
#include "engine/core/registry.h"
#include "engine/physics/collider_components.h"
#include "game/camera/camera_manager.h"
#include "game/stage/game_event_manager.h"

namespace md {

void CamChange::Start() {
  const CameraManager* cameras = Find<CameraManager>();
  if (!cameras) return;
  Object* rig = cameras->gameObject();
  for (int i = 0; i < 3; ++i) {
    // Child 0 is not a virtual camera, so camera i is child i + 1.
    Object* c = rig->child(i + 1);
    mainCam[size_t(i)] = c ? c->GetComponent<VirtualCamera>() : nullptr;
  }
}

void CamChange::OnEnable() {
  Need<GameEventManager>().resetStage.AddListener(this, &CamChange::ResetCamChange);
}

void CamChange::OnDisable() {
  if (GameEventManager* events = Find<GameEventManager>())
    events->resetStage.RemoveListener(this, &CamChange::ResetCamChange);
  ResetCamChange();
}

void CamChange::ResetCamChange() {
  if (auto* box = gameObject()->GetComponent<BoxCollider>()) box->SetEnabled(true);
  isLast = false;
}

void CamChange::OnTriggerEnter(Collider* other) {
  if (!other->gameObject()->CompareTag("Ball")) return;
  auto* box = gameObject()->GetComponent<BoxCollider>();
  // Each trigger fires once per stage.
  if (box) {
    // A ball whose event arrives after the box went off is ignored.
    if (!box->enabled()) return;
    box->SetEnabled(false);
  }
  CameraManager* cm = Find<CameraManager>();
  if (!cm) return;
  // A goal camera that is already on is not started again, which would also start another parking
  // delay.
  if (isLast && !(mainCam[2] && mainCam[2]->gameObject()->activeSelf())) cm->GoalCam();
  cm->SetFollowBody(other->gameObject());
}

MD_REGISTER(CamChange) {
  t.Field("isLast", &CamChange::isLast);
  t.Needs("GameEventManager");
}

}  // namespace md
