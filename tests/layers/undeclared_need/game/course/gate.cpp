// A component that reaches a manager as needed without declaring it.
#include "engine/core/manager.h"
#include "engine/core/registry.h"
#include "game/stage/game_event_manager.h"

namespace md {

void Gate::OnEnable() {
  Need<GameEventManager>().resetStage.AddListener(this, &Gate::Reset);
}

MD_REGISTER(Gate) {
  t.Needs("StageManager");
}

}  // namespace md
