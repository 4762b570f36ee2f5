/*
 * Keeps one gravity vector for the whole program, pointing down at 9.81 until SetStageGravity
 * replaces it.
 */
#include "game/stage/stage_physics.h"

#include "game/stage/game_event_manager.h"

namespace md {

namespace {
glm::vec3 g_gravity(0, -9.81f, 0);
}

void SetStageGravity(const glm::vec3& g) { g_gravity = g; }
glm::vec3 StageGravity() { return g_gravity; }
void SubscribeInterstitialCallbacks(GameEventManager*) {}

}  // namespace md
