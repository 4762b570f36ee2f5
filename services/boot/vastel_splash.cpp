/*
 * Plays the splash as a chain of tweens, each stage started by the end of the one before. Awake
 * finds the objects, Start fades the image in and out, OnFadeComplete releases the next scene and
 * fades the canvas, and DestroyCanvas removes it. The image part takes 0.25 + 0.66 + 1 + 0.66 =
 * 2.57 seconds, the canvas another 0.66.
 */
#include "services/boot/vastel_splash.h"

#include <spdlog/spdlog.h>

#include "engine/core/engine.h"
#include "engine/core/registry.h"
#include "engine/tween/tween.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "services/boot/async_scene_transfer.h"

namespace md {

namespace {

// The two lambdas hold a bare pointer, so the image's life token is passed to the tween with them.
TweenRef FadeImage(Image* img, float to, float duration) {
  return tw::To([img] { return img->color.a; }, [img](float a) { img->color.a = a; }, to, duration,
                img->life(), img);
}

}  // namespace

void VastelSplash::Awake() {
  canvasGroup = gameObject()->GetComponentInParent<CanvasGroup>();
  // The canvas has to outlive the boot scene, because its fade starts only after the next scene
  // has been allowed in.
  if (canvasGroup) Engine::current()->DontDestroyOnLoad(canvasGroup->gameObject());
  image = gameObject()->GetComponent<Image>();
  sceneTransfer = Engine::current()->FindObjectOfType<AsyncSceneTransfer>();
  if (sceneTransfer) transferLife_ = sceneTransfer->life();
  if (!canvasGroup || !image || !sceneTransfer)
    spdlog::error(
        "VastelSplash: the boot scene needs a canvas group, a splash image and a scene transfer");
}

void VastelSplash::Start() {
  if (!image) return;
  image->color = Color(1, 1, 1, 0);
  tw::Sequence()
      .AppendInterval(0.25f)
      .Append(FadeImage(image, 1.f, 0.66f).SetEase(Ease::Linear))
      .AppendInterval(1.f)
      .Append(FadeImage(image, 0.f, 0.66f).SetEase(Ease::Linear))
      .AppendCallback([this] { OnFadeComplete(); });
}

void VastelSplash::OnFadeComplete() {
  if (sceneTransfer && !transferLife_.expired()) sceneTransfer->Transfer();
  if (!canvasGroup) return;
  CanvasGroup* group = canvasGroup;
  tw::To([group] { return group->alpha; }, [group](float a) { group->alpha = a; }, 0.f, 0.66f,
         group->life(), group)
      .SetEase(Ease::Linear)
      .OnComplete([this] { DestroyCanvas(); });
}

void VastelSplash::DestroyCanvas() {
  // This component sits on or under the canvas object and goes with it.
  Destroy(canvasGroup->gameObject());
  Engine::current()->UnloadUnusedAssets();
}

MD_REGISTER(VastelSplash) {}

}  // namespace md
