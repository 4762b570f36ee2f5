/*
 * Holds one two-valued colour state and writes the matching colours, textures and marks into
 * shared materials, so a switch touches a few materials and no single ball. Start copies the
 * skins' source colours into tables, LookOf picks from them by skin and state, SetSkinNum writes
 * state A at once, and ChangeBallMat flips the state and blends to the other look. A tap goes from
 * Update through the cool-down test to ChangeColor. A stage reset returns the materials and the
 * flag to state A and turns taps off.
 */
#include "game/balls/ball_controller.h"

#include "engine/core/manager.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/prefs/prefs.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"
#include "engine/tween/tween.h"
#include "game/balls/skin_looks.h"
#include "game/stage/color_event_manager.h"
#include "game/stage/game_event_manager.h"
#include "game/stage/pref_keys.h"

namespace md {

// Set by the first instance to wake and cleared only by that same one, so destroying a duplicate
// leaves it standing.
BallController* BallController::instance = nullptr;

namespace {

// An empty slot is skipped and its table entry keeps the colour it had.
void CopyColours(const BallController::Mats& src, BallController::Cols& main,
                 BallController::Cols& em) {
  for (int k = 0; k < 2; ++k) {
    if (!src[size_t(k)]) continue;
    main[size_t(k)] = src[size_t(k)]->GetColor("_Color");
    em[size_t(k)] = src[size_t(k)]->GetColor("_EmissionColor");
  }
}

// A blendable 0.1 s tween of one colour property of a shared material.
void BlendTo(Material* m, const char* prop, Color target, float duration) {
  if (!m) return;
  std::string p = prop;
  // The getter and setter run on later frames, so they hold their own copy of the property name;
  // the material passed last is the target by which tw::Kill in SetSkinNum finds the tween.
  tw::BlendableColor([m, p] { return m->GetColor(p); }, [m, p](Color c) { m->SetColor(p, c); },
                     target, duration, {}, m)
      .SetEase(Ease::Linear);
}

}  // namespace

void BallController::Awake() {
  if (!instance) instance = this;
  // Texture sets the scene leaves empty take the game's own skin textures.
  for (int k = 0; k < 2; ++k) {
    Texture*& pop = popCornTextureSet[size_t(k)];
    Texture*& coin = coinTextureSet[size_t(k)];
    Texture*& candy = candyTextureSet[size_t(k)];
    if (!pop) pop = SkinLooks::BallTexture(1, k);
    if (!coin) coin = SkinLooks::BallTexture(2, k);
    if (!candy) candy = SkinLooks::BallTexture(5, k);
    if (!markTextures[size_t(k)]) markTextures[size_t(k)] = SkinLooks::MarkTexture(k);
    // The gate marks' look as the scene made them, before anything hides them.
    if (markMats[size_t(k)]) markAlpha_[size_t(k)] = markMats[size_t(k)]->GetColor("_TintColor").a;
  }
}

void BallController::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void BallController::Start() {
  CopyColours(colSet, mainColSet, emColSet);
  CopyColours(popCornColSet, popMainColSet, popEmColSet);
  CopyColours(coinColSet, coinMainColSet, coinEmColSet);
  CopyColours(jewealyColSet, jewealyMainColSet, jewealyEmColSet);
  CopyColours(starColSet, starMainColSet, starEmColSet);
  CopyColours(candyColSet, candyMainColSet, candyEmColSet);
  isShapes = PlayerPrefs::GetInt(keys::kShapes, 0) > 0;
  ApplyShapes();
  GameEventManager& events = Need<GameEventManager>();
  events.resetStage.AddListener(this, &BallController::ResetBallController);
  events.clearStage.AddListener(this, &BallController::StopBall);
}

void BallController::Update() {
  if (isStart && Input::GetPointerDown()) ChangeColor();
}

// The otherCup tables pack two states each for skins 1, 2 and 5, at offsets 0, 2 and 4: skin 5 in
// state 1 reads entry 4 + 1 = 5, the last one. Skins 0, 3 and 4 give the cup the ball's own
// colours. A skin outside 0 to 5 gets the empty Look with a null texture; k must be 0 or 1, as it
// indexes unchecked.
BallController::Look BallController::LookOf(int s, int k) const {
  const size_t i = size_t(k);
  Look l{};
  switch (s) {
    case 0:
      l = {mainColSet[i], emColSet[i], mainColSet[i], emColSet[i], nextCupColors[i], nullptr};
      break;
    case 1:
      // Skin 1 has the same texture in both states, so ChangeBallMat need not swap it.
      l = {popMainColSet[i],    popEmColSet[i], otherCupColSet[i],
           otherCupEmColSet[i], popEmColSet[i], popCornTextureSet[0]};
      break;
    case 2:
      l = {coinMainColSet[i],       coinEmColSet[i],       otherCupColSet[2 + i],
           otherCupEmColSet[2 + i], otherCupColSet[2 + i], coinTextureSet[i]};
      break;
    case 3:
      l = {jewealyMainColSet[i], jewealyEmColSet[i], jewealyMainColSet[i],
           jewealyEmColSet[i],   jewealyEmColSet[i], nullptr};
      break;
    case 4:
      l = {starMainColSet[i], starEmColSet[i], starMainColSet[i],
           starEmColSet[i],   starEmColSet[i], nullptr};
      break;
    case 5:
      l = {candyMainColSet[i],      candyEmColSet[i],      otherCupColSet[4 + i],
           otherCupEmColSet[4 + i], otherCupColSet[4 + i], candyTextureSet[i]};
      break;
    default:
      break;
  }
  return l;
}

// Taps are read in Update, before the routines resume, so a tap that comes
// exactly when the cool-down's wait ends would find it still running: the
// cool-down is over once the frame's time has reached its end.
bool BallController::CoolDownOver() {
  // The small margin absorbs rounding in the summed times: with a wait of 0.1, a tap at 2.0 s
  // makes the next one good from 2.1 s. The routine is stopped because its late resume could
  // otherwise set isTouch during the cool-down that the new tap starts.
  if (!isTouch && Time::time() + 1e-6 >= touchReadyAt) {
    StopRoutine("TouchDelay");
    isTouch = true;
  }
  return isTouch;
}

void BallController::ChangeColor() {
  if (!CoolDownOver()) return;
  // Gates hear the event while GetBallColor() still reports the old state.
  if (ColorEventManager* colours = Find<ColorEventManager>()) colours->ChangeColor.Invoke();
  isTouch = false;
  touchReadyAt = Time::time() + double(wait);
  StartRoutine("TouchDelay", TouchDelay());
  ChangeBallMat();
}

Routine BallController::TouchDelay() {
  co_await Seconds(wait);
  isTouch = true;
}

// Makes one switch itself, since Update ignores taps while isStart is false, and then lets taps
// through.
void BallController::ColorChangeTutorialEnd() {
  if (CoolDownOver()) ChangeColor();
  isStart = true;
}

// Flips the state before it looks up the colours: with isDefaultColor true, k becomes 1 and the
// flag false, and the next call goes back to k = 0. ApplyShapes comes last because it picks the
// ball mark by the new flag. A skin outside 0 to 5 leaves the flag and the materials as they are.
void BallController::ChangeBallMat() {
  if (skinNum < 0 || skinNum > 5) return;
  int k;
  if (isDefaultColor) {
    k = 1;
    isDefaultColor = false;
  } else {
    k = 0;
    isDefaultColor = true;
  }
  const Look l = LookOf(skinNum, k);
  BlendTo(mainMat, "_Color", l.ball, 0.1f);
  BlendTo(mainMat, "_EmissionColor", l.ballEm, 0.1f);
  BlendTo(mainCupMat, "_Color", l.cup, 0.1f);
  BlendTo(mainCupMat, "_EmissionColor", l.cupEm, 0.1f);
  if (skinNum == 0) BlendTo(trailMat, "_Color", trailCol[size_t(k)], 0.1f);
  // Only skins 2 and 5 have a texture per state; the texture changes at once while the colours
  // take 0.1 s.
  if ((skinNum == 2 || skinNum == 5) && mainMat) {
    mainMat->SetTexture("_MainTex", l.texture);
    mainMat->SetTexture("_EmissionMap", l.texture);
  }
  if (nextCupEffectMat) nextCupEffectMat->SetColor("_TintColor", l.tint);
  ApplyShapes();
}

void BallController::SetShapes(bool on) {
  isShapes = on;
  PlayerPrefs::SetInt(keys::kShapes, on ? 1 : 0);
  PlayerPrefs::Save();
  ApplyShapes();
}

void BallController::ApplyShapes() {
  if (mainMat)
    mainMat->SetTexture("_DecalTex", isShapes ? markTextures[isDefaultColor ? 0 : 1] : nullptr);
  for (size_t k = 0; k < 2; ++k) {
    if (!markMats[k]) continue;
    Color c = markMats[k]->GetColor("_TintColor");
    // Only the alpha moves, so the marks keep their tint; the shown value must come from Awake's
    // copy, as hiding overwrites the material's own.
    c.a = isShapes ? markAlpha_[k] : 0.f;
    markMats[k]->SetColor("_TintColor", c);
  }
}

// Writes the skin's state A without a blend and leaves isDefaultColor alone; ResetBallController
// sets the flag to match. An out-of-range number is stored but changes no material.
void BallController::SetSkinNum(int newSkinNum) {
  skinNum = newSkinNum;
  if (skinNum < 0 || skinNum > 5) return;
  // Any switch still blending must not drift the colours after this.
  for (Material* m : {mainMat, mainCupMat, trailMat}) {
    if (m) tw::Kill(m);
  }
  const Look a = LookOf(skinNum, 0);
  if (mainMat) {
    mainMat->SetColor("_Color", a.ball);
    mainMat->SetColor("_EmissionColor", a.ballEm);
  }
  if (mainCupMat) {
    mainCupMat->SetColor("_Color", a.cup);
    mainCupMat->SetColor("_EmissionColor", a.cupEm);
  }
  if (skinNum == 0) {
    if (trailMat) trailMat->SetColor("_Color", trailCol[0]);
    if (nextCupEffectMat) nextCupEffectMat->SetColor("_TintColor", nextCupColors[0]);
  }
  // Written even when null, or the shared material would keep the previous skin's texture.
  if (mainMat) {
    mainMat->SetTexture("_MainTex", a.texture);
    mainMat->SetTexture("_EmissionMap", a.texture);
  }
  // Each skin owns two neighbouring brick entries: skin 3 uses 6 and 7, and skin 5 uses 10 and 11,
  // the last of the 12.
  const size_t s = size_t(skinNum);
  if (brickMats[0]) {
    brickMats[0]->SetColor("_Color", brickColSet[2 * s]);
    brickMats[0]->SetColor("_EmissionColor", brickEmColSet[2 * s]);
  }
  if (brickMats[1]) {
    brickMats[1]->SetColor("_Color", brickColSet[2 * s + 1]);
    brickMats[1]->SetColor("_EmissionColor", brickEmColSet[2 * s + 1]);
  }
  // The zeros are written too, because they undo a shiny skin chosen before.
  const bool shiny = skinNum >= 2 && skinNum <= 4;
  if (mainMat) {
    mainMat->SetFloat("_Metallic", shiny ? 0.5f : 0.f);
    mainMat->SetFloat("_Glossiness", shiny ? 0.5f : 0.f);
    // The materials are in state A now: so is the balls' mark.
    if (isShapes) mainMat->SetTexture("_DecalTex", markTextures[0]);
  }
}

void BallController::ResetBallController() {
  SetSkinNum(skinNum);
  isTouch = true;
  isStart = false;
  isDefaultColor = true;
}

// The materials are shared and can outlive this component, so the look of state B must not stay on
// them.
void BallController::OnDisable() {
  ResetBallController();
}

MD_REGISTER(BallController) {
  t.Needs("GameEventManager");
  t.Field("mainMat", &BallController::mainMat);
  t.Field("mainCupMat", &BallController::mainCupMat);
  t.Field("colSet", &BallController::colSet);
  t.Field("popCornColSet", &BallController::popCornColSet);
  t.Field("coinColSet", &BallController::coinColSet);
  t.Field("jewealyColSet", &BallController::jewealyColSet);
  t.Field("starColSet", &BallController::starColSet);
  t.Field("candyColSet", &BallController::candyColSet);
  t.Field("trailMat", &BallController::trailMat);
  t.Field("trailCol", &BallController::trailCol);
  t.Field("nextCupEffectMat", &BallController::nextCupEffectMat);
  t.Field("nextCupColors", &BallController::nextCupColors);
  t.Field("otherCupColSet", &BallController::otherCupColSet);
  t.Field("otherCupEmColSet", &BallController::otherCupEmColSet);
  t.Field("popCornTextureSet", &BallController::popCornTextureSet);
  t.Field("coinTextureSet", &BallController::coinTextureSet);
  t.Field("candyTextureSet", &BallController::candyTextureSet);
  t.Field("brickMats", &BallController::brickMats);
  t.Field("brickColSet", &BallController::brickColSet);
  t.Field("brickEmColSet", &BallController::brickEmColSet);
  t.Field("markTextures", &BallController::markTextures);
  t.Field("markMats", &BallController::markMats);
  t.Field("wait", &BallController::wait);
  t.Op("StartBall", &BallController::StartBall);
  t.Op("StopBall", &BallController::StopBall);
  t.Op("SetSkinNum", &BallController::SetSkinNum);
  t.Op("ChangeColor", &BallController::ChangeColor);
  t.Op("SetShapes", &BallController::SetShapes);
  t.Op("ToggleShapes", &BallController::ToggleShapes);
}

}  // namespace md
