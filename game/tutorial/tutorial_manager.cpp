#include "game/tutorial/tutorial_manager.h"

#include "engine/core/registry.h"

namespace md {

TutorialManager* TutorialManager::instance = nullptr;

void TutorialManager::Awake() {
  if (!instance) instance = this;
}
void TutorialManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

MD_REGISTER(TutorialManager) { t.Op("FirstTutorialOff", &TutorialManager::FirstTutorialOff); }

}  // namespace md
