/*
 * Plays the splash over the boot scene and hands over to the game. Awake collects the canvas, the
 * picture, its marks and the scene transfer; Start runs the timed fade on them. When that ends,
 * OnFadeComplete releases the preloaded scene and fades the whole canvas, and DestroyCanvas then
 * removes it.
 */
#include "services/boot/vastel_splash.h"

#include <spdlog/spdlog.h>

#include "engine/core/engine.h"
#include "engine/core/registry.h"
#include "engine/tween/tween.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"
#include "services/boot/async_scene_transfer.h"

namespace md {

// Needs a non-null image; Start returns before the first call when there is none.
void VastelSplash::SetAlpha(float a) {
  image->color.a = a;
  for (Graphic* g : marks_) g->SetAlpha(a);
}

void VastelSplash::Awake() {
  canvasGroup = gameObject()->GetComponentInParent<CanvasGroup>();
  // The canvas has to outlive the boot scene, since it is still fading when the game scene takes
  // over.
  if (canvasGroup) Engine::current()->DontDestroyOnLoad(canvasGroup->gameObject());
  image = gameObject()->GetComponent<Image>();
  std::vector<Graphic*> all;
  gameObject()->GetComponentsInChildren<Graphic>(all, true);
  for (Graphic* g : all) {
    // SetAlpha writes the picture's own colour directly, so the picture is kept out of the marks.
    if (g != image) marks_.push_back(g);
  }
  sceneTransfer = Engine::current()->FindObjectOfType<AsyncSceneTransfer>();
  if (sceneTransfer) transferLife_ = sceneTransfer->life();
  if (!canvasGroup || !image || !sceneTransfer)
    spdlog::error(
        "VastelSplash: the boot scene needs a canvas group, a splash image and a scene transfer");
}

void VastelSplash::Start() {
  if (!image) return;
  image->color = Color(1, 1, 1, 0);
  SetAlpha(0);
  auto fade = [this](float to) {
    return tw::To([this] { return image->color.a; }, [this](float a) { SetAlpha(a); }, to, 0.66f,
                  image->life(), image)
        .SetEase(Ease::Linear);
  };
  // The steps run in turn: 0.25 + 0.66 + 1 + 0.66, so the callback comes about 2.57 seconds after
  // the start.
  tw::Sequence()
      .AppendInterval(0.25f)
      .Append(fade(1.f))
      .AppendInterval(1.f)
      .Append(fade(0.f))
      .AppendCallback([this] { OnFadeComplete(); });
}

void VastelSplash::OnFadeComplete() {
  // The raw pointer cannot show that the transfer was destroyed; its life token can.
  if (sceneTransfer && !transferLife_.expired()) sceneTransfer->Transfer();
  if (!canvasGroup) return;
  CanvasGroup* group = canvasGroup;
  tw::To([group] { return group->alpha; }, [group](float a) { group->alpha = a; }, 0.f, 0.66f,
         group->life(), group)
      .SetEase(Ease::Linear)
      .OnComplete([this] { DestroyCanvas(); });
}

void VastelSplash::DestroyCanvas() {
  Destroy(canvasGroup->gameObject());
  Engine::current()->UnloadUnusedAssets();
}

MD_REGISTER(VastelSplash) {}

}  // namespace md
