/*
 * Renames children from index 2 on: child 2 becomes "List 1"; children 0 and 1 keep their names.
 */
#include "game/stage/stage_name_set.h"

#include "engine/core/registry.h"

namespace md {

void StageNameSet::Start() {
  for (int i = 2; i < gameObject()->childCount(); ++i)
    gameObject()->child(i)->name = "List " + std::to_string(i - 1);
}

MD_REGISTER(StageNameSet) {}

}  // namespace md
