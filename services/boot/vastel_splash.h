#pragma once
// The publisher's splash: fades in and out while the game scene loads in the
// background, then lets it take over and fades the splash canvas away over it.
// What is drawn on the splash picture (its children: the wordmark) fades with
// it, so nothing of it is left over the game.
#include <memory>
#include <vector>

#include "engine/core/component.h"

namespace md {

class CanvasGroup;
class Graphic;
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
  void SetAlpha(float a);
  void OnFadeComplete();
  void DestroyCanvas();
  // The transfer belongs to its boot scene, which a new load may replace
  // while this surviving canvas still fades.
  std::weak_ptr<void> transferLife_;
  std::vector<Graphic*> marks_;  // the graphics on the picture
};

}  // namespace md
