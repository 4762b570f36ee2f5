/*
 * Switches the camera background, the fog and one material to a colour scheme drawn at random,
 * once the stage level is above 2. Start applies it for the scene's first stage, and the hub's
 * resetStage event applies it again at each later layout, retries included. The level comes from
 * StageManager, which must already hold the new value when the event is raised.
 */
#include "game/stage/bg_color_manager.h"

#include "engine/core/manager.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/render_settings.h"
#include "game/stage/game_event_manager.h"
#include "game/stage/stage_manager.h"

namespace md {

void BGColorManager::Start() {
  if (Need<StageManager>().GetStageLevel() > 2) BGColorSetting();
  Need<GameEventManager>().resetStage.AddListener(this, &BGColorManager::BGColorSetting);
}

void BGColorManager::BGColorSetting() {
  // Levels 0 to 2 keep the colours the scene was built with.
  if (Need<StageManager>().GetStageLevel() <= 2) return;
  // One index serves all three arrays, so background, fog and blocks stay in the same scheme.
  const size_t a = size_t(Random::Stream("look").Int(0, 2));
  if (mainCam) mainCam->backgroundColor = camFogColor[a];
  RenderSettings::fogColor = camFogColor[a];
  if (cubeMat) {
    cubeMat->SetColor("_Color", cubeColor[a]);
    cubeMat->SetColor("_EmissionColor", cubeEmissionColor[a]);
  }
}

void BGColorManager::OnDisable() {
  // The shared material is left in scheme 0; camera and fog stay as they are.
  if (cubeMat) {
    cubeMat->SetColor("_Color", cubeColor[0]);
    cubeMat->SetColor("_EmissionColor", cubeEmissionColor[0]);
  }
}

MD_REGISTER(BGColorManager) {
  t.Needs("GameEventManager");
  t.Needs("StageManager");
  t.Field("camFogColor", &BGColorManager::camFogColor);
  t.Field("cubeColor", &BGColorManager::cubeColor);
  t.Field("cubeEmissionColor", &BGColorManager::cubeEmissionColor);
  t.Field("cubeMat", &BGColorManager::cubeMat);
  t.Field("mainCam", &BGColorManager::mainCam);
  t.Op("BGColorSetting", &BGColorManager::BGColorSetting);
}

}  // namespace md
