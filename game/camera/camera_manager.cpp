/*
 * Switches the view between two follow cameras and a goal camera by activating their objects, and
 * sets how long the brain blends between them. SetFollowBody alternates the follow pair, and
 * GoalCam turns the third camera on and later parks the pair. Each special blend (a cut after a
 * reset or for the store, a shorter one for a cup) is put back to kNormalBlend by a delayed
 * routine.
 */
#include "game/camera/camera_manager.h"

#include "engine/camera/camera_brain.h"
#include "engine/camera/virtual_camera.h"
#include "engine/core/manager.h"
#include "engine/core/registry.h"
#include "game/stage/game_event_manager.h"

namespace md {

CameraManager* CameraManager::instance = nullptr;

void CameraManager::Awake() {
  // The first manager to wake holds the shared pointer, and OnDestroy clears it only for that one.
  if (!instance) instance = this;
  for (int i = 0; i < 3; ++i) {
    Object* c = gameObject()->child(i + 1);
    cams[size_t(i)] = c ? c->GetComponent<VirtualCamera>() : nullptr;
    // Only the follow pair needs a start position, as GoalCamDelay parks just those two.
    if (i < 2 && c) camStartPos[size_t(i)] = c->transform().position();
  }
  if (Object* b = gameObject()->child(0)) brain = b->GetComponent<CameraBrain>();
}

void CameraManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void CameraManager::Start() {
  Need<GameEventManager>().resetStage.AddListener(this, &CameraManager::ResetCam);
}

void CameraManager::SetBlend(float seconds) {
  if (brain) brain->SetDefaultBlend(seconds);
}

void CameraManager::SetFollowBody(Object* target) {
  // The cup's short blend serves the next change of target: the flag is used up here, and the
  // normal blend returns after nextWait seconds.
  if (nextCup) {
    nextCup = false;
    StartRoutine("NextCamFollowTimeDelay", NextCamFollowTimeDelay());
  }
  if (!cams[0] || !cams[1]) return;
  // The idle camera gets its target and goes on before the other goes off, so one of the pair
  // stays active throughout the swap.
  if (cams[0]->gameObject()->activeSelf()) {
    cams[1]->SetFollow(target);
    cams[1]->gameObject()->SetActive(true);
    cams[0]->gameObject()->SetActive(false);
  } else {
    cams[0]->SetFollow(target);
    cams[0]->gameObject()->SetActive(true);
    cams[1]->gameObject()->SetActive(false);
  }
}

Object* CameraManager::GetFollowBody() const {
  if (!cams[0] || !cams[1]) return nullptr;
  return cams[0]->gameObject()->activeSelf() ? cams[0]->GetFollow() : cams[1]->GetFollow();
}

void CameraManager::GoalCam() {
  if (cams[2]) cams[2]->gameObject()->SetActive(true);
  StartRoutine("GoalCamDelay", GoalCamDelay());
}

Routine CameraManager::GoalCamDelay() {
  co_await Seconds(goalWait);
  // The follow pair waits at its start while the goal camera is live.
  for (int i = 0; i < 2; ++i) {
    if (!cams[size_t(i)]) continue;
    cams[size_t(i)]->SetFollow(nullptr);
    cams[size_t(i)]->transform().SetPosition(camStartPos[size_t(i)]);
  }
}

void CameraManager::ResetCam() {
  // A parking still waiting from the last stage's goal camera would clear the
  // new stage's follow target.
  StopRoutine("GoalCamDelay");
  if (cams[2]) cams[2]->gameObject()->SetActive(false);
  // Blend 0 makes the return to the follow view a cut; the normal blend comes back after `wait`
  // seconds.
  SetBlend(0);
  StartRoutine("CamFollowTimeDelay", CamFollowTimeDelay());
}

Routine CameraManager::CamFollowTimeDelay() {
  co_await Seconds(wait);
  SetBlend(kNormalBlend);
}

void CameraManager::NextCupCamDelay() {
  nextCup = true;
  SetBlend(kCupBlend);
}

Routine CameraManager::NextCamFollowTimeDelay() {
  co_await Seconds(nextWait);
  SetBlend(kNormalBlend);
}

void CameraManager::OnStoreCam() {
  // A restore still pending from an earlier OffStoreCam would end the cut while the store is open.
  StopRoutine("StoreOffDelay");
  SetBlend(0);
}

void CameraManager::OffStoreCam() {
  StopRoutine("StoreOffDelay");
  StartRoutine("StoreOffDelay", StoreOffDelay());
}

Routine CameraManager::StoreOffDelay() {
  // The blend stays 0 until the next frame, so a camera change made in the closing frame is still
  // a cut.
  co_await NextFrame();
  SetBlend(kNormalBlend);
}

MD_REGISTER(CameraManager) {
  t.Needs("GameEventManager");
  t.Field("wait", &CameraManager::wait);
  t.Field("nextWait", &CameraManager::nextWait);
  t.Field("goalWait", &CameraManager::goalWait);
  t.Op("GoalCam", &CameraManager::GoalCam);
  t.Op("NextCupCamDelay", &CameraManager::NextCupCamDelay);
  t.Op("OnStoreCam", &CameraManager::OnStoreCam);
  t.Op("OffStoreCam", &CameraManager::OffStoreCam);
  t.Op("ResetCam", &CameraManager::ResetCam);
}

}  // namespace md
