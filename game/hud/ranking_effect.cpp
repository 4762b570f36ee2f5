/*
 * Tweens an image's colour and the object's scale over 0.8 s when enabled; disabling kills both
 * tweens and puts the resting values back.
 */
#include "game/hud/ranking_effect.h"

#include "engine/core/registry.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"

namespace md {

void RankingEffect::Awake() {
  myImage = gameObject()->GetComponent<Image>();
}

void RankingEffect::OnEnable() {
  if (myImage) {
    Image* img = myImage;
    tw::To([img] { return img->GetColor(); }, [img](Color c) { img->SetColor(c); }, effectCol[1],
           0.8f, img->life(), img)
        .SetEase(Ease::OutSine);
  }
  tw::Scale(transform(), effectScale, 0.8f).SetEase(Ease::Linear);
}

void RankingEffect::OnDisable() {
  if (myImage) {
    // The kill comes before the reset, or a live tween could write over the resting colour at its
    // next update.
    tw::Kill(myImage);
    myImage->SetColor(effectCol[0]);
  }
  tw::Kill(&transform());
  transform().SetLocalScale(glm::vec3(1));
}

MD_REGISTER(RankingEffect) {
  t.Field("effectCol", &RankingEffect::effectCol);
  t.Field("effectScale", &RankingEffect::effectScale);
}

}  // namespace md
