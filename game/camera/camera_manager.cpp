#include "game/camera/camera_manager.h"

#include "engine/core/registry.h"

namespace md {

CameraManager* CameraManager::instance = nullptr;

void CameraManager::Awake() {
  if (!instance) instance = this;
}
void CameraManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

MD_REGISTER(CameraManager) {}

}  // namespace md
