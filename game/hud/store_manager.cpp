/*
 * Loads which skins are owned, puts the chosen one on the balls and runs the store's screens.
 * Awake reads ownership into onSkin, then Start passes the stored choice to ChangeSkin, the one
 * place where a skin is put on. There an owned skin goes to the launcher, the ball controller and
 * the preview, an affordable one opens the dialog, and the rest are refused with a shake and a
 * note. The dialog's answer comes back through PurchaseSkin, which marks the skin owned and calls
 * ChangeSkin again, this time down the owned path.
 */
#include "game/hud/store_manager.h"

#include <spdlog/spdlog.h>

#include "engine/core/manager.h"
#include "engine/core/registry.h"
#include "engine/prefs/prefs.h"
#include "engine/render/mesh.h"
#include "engine/render/sprite.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "game/balls/ball_controller.h"
#include "game/balls/ball_move.h"
#include "game/balls/skin_looks.h"
#include "game/camera/camera_manager.h"
#include "game/hud/audio_manager.h"
#include "game/hud/store_action_manager.h"
#include "game/hud/ui_manager.h"
#include "game/stage/pref_keys.h"

namespace md {

StoreManager* StoreManager::instance = nullptr;

namespace {
// Lets the callers pass scene objects that may be unset.
void Show(Object* o, bool on) {
  if (o) o->SetActive(on);
}
bool ValidSkin(int s) {
  return s >= 0 && s < StoreManager::kSkinCount;
}
}  // namespace

void StoreManager::Awake() {
  if (!instance) instance = this;
  for (int i = 0; i < kSkinCount; ++i) {
    // Any value above 0 counts as owned; a key never written reads as 0, so the skin stays locked.
    onSkin[size_t(i)] = PlayerPrefs::GetInt(keys::SkinKey(i), 0) > 0;
    if (onSkin[size_t(i)]) HideLock(i);
    // A skin the scene gives no mesh of its own wears the game's look of it.
    if (!ballMeshSet[size_t(i)]) ballMeshSet[size_t(i)] = SkinLooks::BallMesh(i);
  }
  // Set after the loop, so skin 0 is owned whatever its key holds and Start has a skin to fall
  // back on.
  onSkin[0] = true;
  // The hint's text and colour are kept before a note can replace them; RefusalNote and
  // OffStoreSet put them back.
  if (hintText) {
    hint_ = hintText->text;
    hintColor_ = hintText->GetColor();
  }
}

void StoreManager::Start() {
  // Needs onSkin filled by Awake. A stored 4 whose ownership key reads 0 falls back to 0, and
  // ChangeSkin then writes that 0 over it.
  int stored = PlayerPrefs::GetInt(keys::kSkinNumber, 0);
  if (!ValidSkin(stored) || !onSkin[size_t(stored)]) {
    spdlog::warn("stored skin {} is not an owned skin (0 to 5); using skin 0", stored);
    stored = 0;
  }
  ChangeSkin(stored);
}

void StoreManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void StoreManager::HideLock(int skin) {
  // No range check here: the caller must pass 0 to 5.
  Object* b = skinBtns[size_t(skin)];
  if (b && b->childCount() > 1) b->child(1)->SetActive(false);
}

void StoreManager::SetButtonLook(int skin, int look) {
  // The range check matters because ChangeSkin passes the stored number straight in. `look` is not
  // checked and must be 0 or 1.
  if (!ValidSkin(skin) || !skinBtns[size_t(skin)]) return;
  if (auto* img = skinBtns[size_t(skin)]->GetComponent<Image>())
    img->SetSprite(skinBtnImg[size_t(look)]);
}

void StoreManager::ChangeSkin(int skinNum) {
  if (!ValidSkin(skinNum)) {
    spdlog::warn("no skin {} (skins are 0 to 5)", skinNum);
    return;
  }
  UIManager* hud = Find<UIManager>();
  if (onSkin[size_t(skinNum)]) {
    if (skinNum == 1) {
      // The gift has been seen.
      NewSkinRedDot(false);
      if (hud) hud->NewSkinNoti(false);
    }
    // The old choice is read from its key, so its button must be unmarked before the key is
    // overwritten. Choosing the same skin again ends with its button marked.
    SetButtonLook(PlayerPrefs::GetInt(keys::kSkinNumber, 0), 0);
    PlayerPrefs::SetInt(keys::kSkinNumber, skinNum);
    PlayerPrefs::Save();
    SetButtonLook(skinNum, 1);
    Mesh* mesh = ballMeshSet[size_t(skinNum)];
    if (BallMove* launcher = Find<BallMove>()) launcher->ChangeMesh(mesh, skinNum);
    if (BallController* balls = Find<BallController>()) balls->SetSkinNum(skinNum);
    if (StoreActionManager* preview = Find<StoreActionManager>())
      preview->ChangeActionBallMesh(mesh);
  } else if (hud && hud->GetCoinCnt() >= skinCost[size_t(skinNum)]) {
    // Nothing is paid yet: price and skin are only noted for PurchaseSkin. A balance equal to the
    // price is enough, so 300 coins open the dialog for a skin at 300.
    purCost = skinCost[size_t(skinNum)];
    purSkinNum = skinNum;
    if (purchaseText) purchaseText->text = "UNLOCK " + skinNames[size_t(skinNum)] + "?";
    if (purchasePriceText) purchasePriceText->text = std::to_string(purCost);
    Show(purchaseBG, true);
    Show(purchasePanel, true);
  } else if (!isClick) {
    Object* btn = skinBtns[size_t(skinNum)];
    // Leaves before isClick is set, as ClickDelay would not be started to clear it.
    if (!btn) return;
    Transform* t = &btn->transform();
    // The resting place is read while the button is still. isClick keeps a second shake from
    // starting mid-swing and taking a displaced spot as home, so `wait` (0.5 s) has to outlast the
    // 0.3 s shake.
    const glm::vec3 home = t->localPosition();
    isClick = true;
    tw::ShakePosition(*t, 0.3f, glm::vec3(50, 50, 0), 50, 90, true).OnComplete([t, home] {
      t->SetLocalPosition(home);
    });
    StartRoutine("ClickDelay", ClickDelay());
    if (AudioManager* audio = Find<AudioManager>()) audio->OnRefusedSound();
    const int missing = skinCost[size_t(skinNum)] - (hud ? hud->GetCoinCnt() : 0);
    // A note (1.6 s) outlives the click lock (0.5 s). Without the stop, a refusal at 0.6 s would
    // have its note wiped at 1.6 s by the earlier routine instead of lasting to 2.2 s.
    StopRoutine("RefusalNote");
    StartRoutine("RefusalNote", RefusalNote(missing));
  }
}

// "NEED 120 MORE COINS" in the hint line, then the hint again.
Routine StoreManager::RefusalNote(int missing) {
  if (!hintText) co_return;
  hintText->text = "NEED " + std::to_string(missing) + " MORE COIN" + (missing == 1 ? "" : "S");
  hintText->SetColor(Color::FromBytes(232, 58, 58, 255));
  co_await Seconds(noteWait);
  hintText->text = hint_;
  hintText->SetColor(hintColor_);
}

Routine StoreManager::ClickDelay() {
  // The lock holds back only further refusals; owned and affordable skins can still be tapped
  // meanwhile.
  co_await Seconds(wait);
  isClick = false;
}

void StoreManager::PurchaseSkin() {
  // Works on the skin and price ChangeSkin noted when it opened the dialog.
  if (!ValidSkin(purSkinNum)) return;
  if (UIManager* hud = Find<UIManager>()) hud->BuySkin(purCost);
  if (AudioManager* audio = Find<AudioManager>()) audio->OnPurchaseSound();
  PlayerPrefs::SetInt(keys::SkinKey(purSkinNum), 1);
  PlayerPrefs::Save();
  // Must come before the ChangeSkin call below, which would otherwise treat the skin as still for
  // sale.
  onSkin[size_t(purSkinNum)] = true;
  HideLock(purSkinNum);
  OffPurchasePanel();
  ChangeSkin(purSkinNum);
}

void StoreManager::OffPurchasePanel() {
  Show(purchaseBG, false);
  Show(purchasePanel, false);
}

void StoreManager::NewSkinRedDot(bool isOnOff) {
  Show(redDot, isOnOff);
  // Ownership is given whichever way the dot is switched. ChangeSkin's call with false comes when
  // skin 1 is already owned, so there it only clears the dot.
  PlayerPrefs::SetInt(keys::SkinKey(1), 1);
  PlayerPrefs::Save();
  onSkin[1] = true;
  HideLock(1);
}

void StoreManager::OnGoodSkinPanel() {
  if (panelBtns[0]) panelBtns[0]->SetSprite(panelBtnImg[0]);
  if (panelBtns[1]) panelBtns[1]->SetSprite(panelBtnImg[1]);
  Show(epicSkinSet, false);
  Show(goodSkinSet, true);
}

void StoreManager::OnEpicSkinPanel() {
  if (panelBtns[0]) panelBtns[0]->SetSprite(panelBtnImg[1]);
  if (panelBtns[1]) panelBtns[1]->SetSprite(panelBtnImg[0]);
  Show(goodSkinSet, false);
  Show(epicSkinSet, true);
}

void StoreManager::OnStoreSet() {
  if (CameraManager* cameras = Find<CameraManager>()) cameras->OnStoreCam();
  Show(storeSet[0], true);
  Show(storeSet[1], true);
}

void StoreManager::OffStoreSet() {
  if (CameraManager* cameras = Find<CameraManager>()) cameras->OffStoreCam();
  // A note still showing goes with the store.
  StopRoutine("RefusalNote");
  // The stopped routine never reaches its own restoring lines, so the hint is put back here.
  if (hintText && !hint_.empty()) {
    hintText->text = hint_;
    hintText->SetColor(hintColor_);
  }
  Show(storeSet[0], false);
  Show(storeSet[1], false);
  // The store opens on the good tab next time, whichever was left open.
  OnGoodSkinPanel();
}

MD_REGISTER(StoreManager) {
  t.Field("ballMeshSet", &StoreManager::ballMeshSet);
  t.Field("storeSet", &StoreManager::storeSet);
  t.Field("skinBtns", &StoreManager::skinBtns);
  t.Field("purchaseBG", &StoreManager::purchaseBG);
  t.Field("purchasePanel", &StoreManager::purchasePanel);
  t.Field("panelBtns", &StoreManager::panelBtns);
  t.Field("goodSkinSet", &StoreManager::goodSkinSet);
  t.Field("epicSkinSet", &StoreManager::epicSkinSet);
  t.Field("redDot", &StoreManager::redDot);
  t.Field("panelBtnImg", &StoreManager::panelBtnImg);
  t.Field("skinBtnImg", &StoreManager::skinBtnImg);
  t.Field("wait", &StoreManager::wait);
  t.Field("skinNames", &StoreManager::skinNames);
  t.Field("purchaseText", &StoreManager::purchaseText);
  t.Field("purchasePriceText", &StoreManager::purchasePriceText);
  t.Field("hintText", &StoreManager::hintText);
  t.Field("noteWait", &StoreManager::noteWait);
  t.Op("ChangeSkin", &StoreManager::ChangeSkin);
  t.Op("OnGoodSkinPanel", &StoreManager::OnGoodSkinPanel);
  t.Op("OnEpicSkinPanel", &StoreManager::OnEpicSkinPanel);
  t.Op("PurchaseSkin", &StoreManager::PurchaseSkin);
  t.Op("OffPurchasePanel", &StoreManager::OffPurchasePanel);
  t.Op("OnStoreSet", &StoreManager::OnStoreSet);
  t.Op("OffStoreSet", &StoreManager::OffStoreSet);
  t.Op("NewSkinRedDot", &StoreManager::NewSkinRedDot);
}

}  // namespace md
