/*
 * Hands the engine the scene list, whose order gives the build indices.
 */
#include "game/game_scenes.h"

#include "engine/core/scene_loader.h"

namespace md {

void RegisterGameScenes() {
  RegisterBuildScenes({kBootScene, kGameScene});
}

}  // namespace md
