/*
 * Gathers the game's registrations behind one call, made before anything looks up a component,
 * voice or scene by name. Each component is declared in the first list and registered by the
 * matching RegisterType_ call in the second; the work itself stands in the component's own source,
 * as in the MD_REGISTER block of UIManager. A new component needs a line in both lists.
 */
#include "game/register_types.h"

#include "engine/core/registry.h"
#include "game/game_scenes.h"
#include "game/hud/hud_icons.h"
#include "game/hud/synth_voices.h"

namespace md {

MD_DECLARE_TYPE(GameEventManager);
MD_DECLARE_TYPE(ColorEventManager);
MD_DECLARE_TYPE(StageManager);
MD_DECLARE_TYPE(StageListController);
MD_DECLARE_TYPE(StageNameSet);
MD_DECLARE_TYPE(GoalSet);
MD_DECLARE_TYPE(BGColorManager);
MD_DECLARE_TYPE(BallController);
MD_DECLARE_TYPE(BallMove);
MD_DECLARE_TYPE(BoxAnimator);
MD_DECLARE_TYPE(BallPoolingManager);
MD_DECLARE_TYPE(BallState);
MD_DECLARE_TYPE(BallCatcher);
MD_DECLARE_TYPE(CalcBrick);
MD_DECLARE_TYPE(CountWall);
MD_DECLARE_TYPE(NextCup);
MD_DECLARE_TYPE(ObjectTweens);
MD_DECLARE_TYPE(WindArea);
MD_DECLARE_TYPE(GoalCheck);
MD_DECLARE_TYPE(CameraManager);
MD_DECLARE_TYPE(CamChange);
MD_DECLARE_TYPE(UIManager);
MD_DECLARE_TYPE(AudioManager);
MD_DECLARE_TYPE(HapticManager);
MD_DECLARE_TYPE(ScreenCover);
MD_DECLARE_TYPE(StoreManager);
MD_DECLARE_TYPE(StoreActionManager);
MD_DECLARE_TYPE(RankingManager);
MD_DECLARE_TYPE(RankingEffect);
MD_DECLARE_TYPE(RVManager);
MD_DECLARE_TYPE(ClearCelebration);
MD_DECLARE_TYPE(MotionManager);
MD_DECLARE_TYPE(TutorialManager);
MD_DECLARE_TYPE(TutorialCaller);
MD_DECLARE_TYPE(TouchControl);
MD_DECLARE_TYPE(TouchEffect);
MD_DECLARE_TYPE(OtherTweens);
// Declared by hand here, so a change to either parameter list in the definition shows up only when
// linking.
void RegisterSkinLooks();
void RegisterCupMesh();

void RegisterGameTypes() {
  // Later calls return at once, so the registrations run once per process. The flag is set before
  // the work starts, which also makes a nested call from one of the registrations return instead
  // of recursing.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterType_GameEventManager();
  RegisterType_ColorEventManager();
  RegisterType_StageManager();
  RegisterType_StageListController();
  RegisterType_StageNameSet();
  RegisterType_GoalSet();
  RegisterType_BGColorManager();
  RegisterType_BallController();
  RegisterType_BallMove();
  RegisterType_BoxAnimator();
  RegisterType_BallPoolingManager();
  RegisterType_BallState();
  RegisterType_BallCatcher();
  RegisterType_CalcBrick();
  RegisterType_CountWall();
  RegisterType_NextCup();
  RegisterType_ObjectTweens();
  RegisterType_WindArea();
  RegisterType_GoalCheck();
  RegisterType_CameraManager();
  RegisterType_CamChange();
  RegisterType_UIManager();
  RegisterType_AudioManager();
  RegisterType_HapticManager();
  RegisterType_ScreenCover();
  RegisterType_StoreManager();
  RegisterType_StoreActionManager();
  RegisterType_RankingManager();
  RegisterType_RankingEffect();
  RegisterType_RVManager();
  RegisterType_ClearCelebration();
  RegisterType_MotionManager();
  RegisterType_TutorialManager();
  RegisterType_TutorialCaller();
  RegisterType_TouchControl();
  RegisterType_TouchEffect();
  RegisterType_OtherTweens();
  // From here on the calls add shared content instead of component types. The scenes come last,
  // when the types and the synth voices are already registered.
  RegisterSkinLooks();
  RegisterCupMesh();
  RegisterHudIcons();
  RegisterSynthVoices();
  RegisterGameScenes();
}

}  // namespace md
