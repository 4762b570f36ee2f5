#include "services/boot/async_scene_transfer.h"

#include <spdlog/spdlog.h>

#include "engine/core/registry.h"

namespace md {

void AsyncSceneTransfer::Start() {
  asyncOp = Engine::current()->LoadSceneAsync(sceneName);
  asyncOp->allowSceneActivation = false;
}

void AsyncSceneTransfer::Update() {
  // Without the next scene there is no game to go on to: stop with an error
  // rather than leave the player on an empty boot screen.
  if (asyncOp && asyncOp->isDone() && !asyncOp->error().empty()) {
    spdlog::error("cannot go on: the scene '{}' did not load", sceneName);
    asyncOp.reset();
    Engine::current()->RequestQuit(3);
  }
}

// A load still held back is given up with its scene.
void AsyncSceneTransfer::OnDestroy() {
  asyncOp.reset();
}

void AsyncSceneTransfer::Transfer() {
  if (asyncOp) asyncOp->allowSceneActivation = true;
}

MD_REGISTER(AsyncSceneTransfer) {
  t.Field("sceneName", &AsyncSceneTransfer::sceneName);
  t.Op("Transfer", &AsyncSceneTransfer::Transfer);
}

}  // namespace md
