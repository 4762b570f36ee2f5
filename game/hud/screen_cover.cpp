/*
 * Hides the listed elements on enable and on disable shows again just those that were on, matched
 * by list index.
 */
#include "game/hud/screen_cover.h"

#include "engine/core/registry.h"

namespace md {

void ScreenCover::OnEnable() {
  wasShown_.assign(covered.size(), false);
  for (size_t i = 0; i < covered.size(); ++i) {
    if (!covered[i]) continue;
    wasShown_[i] = covered[i]->activeSelf();
    covered[i]->SetActive(false);
  }
}

void ScreenCover::OnDisable() {
  // The second bound covers a list that grew while hidden.
  for (size_t i = 0; i < covered.size() && i < wasShown_.size(); ++i) {
    if (covered[i] && wasShown_[i]) covered[i]->SetActive(true);
  }
  wasShown_.clear();
}

MD_REGISTER(ScreenCover) {
  t.Field("covered", &ScreenCover::covered);
}

}  // namespace md
