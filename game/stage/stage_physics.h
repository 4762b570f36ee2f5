#pragma once
// The two world settings the stage flow resets, and the hook-up of the hub to
// the ad SDK's interstitial callbacks.
#include <glm/glm.hpp>

namespace md {

class GameEventManager;

void SetStageGravity(const glm::vec3& g);
glm::vec3 StageGravity();
void SubscribeInterstitialCallbacks(GameEventManager* hub);

}  // namespace md
