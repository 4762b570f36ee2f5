#pragma once
// The publisher's splash: fades in and out while the game scene loads in the
// background, then lets it take over and fades the splash canvas away over it.
#include <memory>

#include "engine/core/component.h"

namespace md {

class CanvasGroup;
class Image;
class AsyncSceneTransfer;

class VastelSplash : public Component {
 public:
  CanvasGroup* canvasGroup = nullptr;
  Image* image = nullptr;
  AsyncSceneTransfer* sceneTransfer = nullptr;

  void Awake() override;
  void Start() override;

 private:
  void OnFadeComplete();
  void DestroyCanvas();
  // The transfer belongs to its boot scene, which a new load may replace
  // while this surviving canvas still fades.
  std::weak_ptr<void> transferLife_;
};

}  // namespace md
