#include "services/boot/async_scene_transfer.h"

#include "engine/core/registry.h"

namespace md {

void AsyncSceneTransfer::Start() {
  asyncOp = Engine::current()->LoadSceneAsync(sceneName);
  asyncOp->allowSceneActivation = false;
}

void AsyncSceneTransfer::Transfer() {
  if (asyncOp) asyncOp->allowSceneActivation = true;
}

MD_REGISTER(AsyncSceneTransfer) {
  t.Field("sceneName", &AsyncSceneTransfer::sceneName);
  t.Op("Transfer", &AsyncSceneTransfer::Transfer);
}

}  // namespace md
