#pragma once
// The publisher's splash: fades in and out while the game scene loads in the
// background, then lets it take over and fades the splash canvas away over it.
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
};

}  // namespace md
