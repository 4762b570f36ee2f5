#pragma once
// Preloads the next scene in the background and lets it take over on request.
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/engine.h"

namespace md {

class AsyncSceneTransfer : public Component {
 public:
  std::string sceneName = "game";
  std::shared_ptr<AsyncLoad> asyncOp;

  void Start() override;
  void Update() override;
  void OnDestroy() override;
  // Lets the preloaded scene take over as soon as its loading has finished.
  void Transfer();
};

}  // namespace md
