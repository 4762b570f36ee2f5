// The skin store: ownership from the keys, a purchase with exactly the price,
// the refusal shake and its lock, the dialog's name and price and the
// refusal's note, the gift at stage level 3, the tabs, the preview of
// falling balls, and a chosen skin surviving a restart.
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/graphic.h"
#include "game/balls/ball_controller.h"
#include "game/balls/ball_move.h"
#include "game/balls/skin_looks.h"
#include "game/hud/store_action_manager.h"
#include "game/hud/store_manager.h"
#include "game/hud/ui_manager.h"
#include "game/stage/game_event_manager.h"
#include "game/stage/stage_manager.h"
#include "support/hud_scene.h"

namespace md {
namespace {

// The accessors fetch the current instances on each call, which lets a test restart the scene and
// go on using them.
class SkinStoreTest : public test::HudSceneTest {
 protected:
  StoreManager* store() { return StoreManager::instance; }
  UIManager* hud() { return UIManager::instance; }
  // Child 1 of a skin button is its lock. Its own active flag is read because several tests ask
  // while the store is closed.
  bool Locked(int s) { return store()->skinBtns[size_t(s)]->child(1)->activeSelf(); }
  // The mesh the launcher's balls wear (child 1 on are the pooled balls).
  Mesh* LauncherMesh() {
    Object* l = BallMove::instance->gameObject();
    return l->child(1)->GetComponent<MeshRenderer>()->mesh;
  }
};

// The chosen skin is written out during the first load: the fallback of -1 would show if the key
// were absent.
TEST_F(SkinStoreTest, AFreshInstallOwnsAndWearsOnlySkin0) {
  Load();
  EXPECT_EQ(BallController::instance->skinNum, 0);
  EXPECT_FALSE(Locked(0));
  for (int s = 1; s < 6; ++s) EXPECT_TRUE(Locked(s)) << s;
  EXPECT_EQ(SavedPrefs().value("SkinNumber", -1), 0);
}

// Skin 1 costs 100, so this is the lowest balance that buys it; the refusal test uses 99.
// ChangeSkin on a locked skin only opens the panel, and PurchaseSkin takes the coins, unlocks the
// skin and puts it on.
TEST_F(SkinStoreTest, APurchaseWithExactlyThePriceLeavesZeroAndIsSavedAtOnce) {
  prefs.SetInt("CoinCount", 100);
  Load();
  hud()->OnStoreBtn();
  store()->ChangeSkin(1);
  ASSERT_TRUE(Shown(store()->purchasePanel));
  store()->PurchaseSkin();
  EXPECT_EQ(hud()->GetCoinCnt(), 0);
  EXPECT_FALSE(Shown(store()->purchasePanel));
  EXPECT_FALSE(Locked(1));
  // On disk before any other save: balance, ownership and choice.
  const auto saved = SavedPrefs();
  // Each fallback differs from the expected value, so a key that was never saved fails the check.
  EXPECT_EQ(saved.value("CoinCount", -1), 0);
  EXPECT_EQ(saved.value("Skin1", 0), 1);
  EXPECT_EQ(saved.value("SkinNumber", -1), 1);
  EXPECT_EQ(BallController::instance->skinNum, 1);
  EXPECT_EQ(LauncherMesh(), SkinLooks::BallMesh(1));

  // A restart wears the bought skin from the first frame.
  ClearScene();
  // No SetUp runs between the two loads, so the second one starts from the keys the purchase left.
  Load();
  EXPECT_EQ(BallController::instance->skinNum, 1);
  EXPECT_EQ(LauncherMesh(), SkinLooks::BallMesh(1));
  EXPECT_FALSE(Locked(1));
  EXPECT_EQ(hud()->GetCoinCnt(), 0);
}

// On one timeline: the first tap at 0 s shakes and is over by 0.35 s, the second falls inside the
// lock, and the third comes at 0.55 s. An ignored tap must not renew the lock, or it would last
// until 0.85 s and the third tap would do nothing.
TEST_F(SkinStoreTest, ASkinTheBalanceDoesNotCoverShakesOnceInHalfASecond) {
  prefs.SetInt("CoinCount", 99);
  Load();
  hud()->OnStoreBtn();
  Transform& btn = store()->skinBtns[1]->transform();
  // This is a copy, as the button's own position changes during the shake. The later checks
  // compare exactly, so the shake must put the button back on this very position and not merely
  // near it; repeated refusals would otherwise let it drift.
  const glm::vec3 home = btn.localPosition();
  // The farthest the button gets from home over `seconds`.
  auto swing = [&](double seconds) {
    float most = 0;
    for (int i = 0; i < int(seconds * 60); ++i) {
      Frame();
      most = std::max(most, glm::length(btn.localPosition() - home));
    }
    return most;
  };
  store()->ChangeSkin(1);
  EXPECT_FALSE(Shown(store()->purchasePanel));
  EXPECT_GT(swing(0.35), 5.f) << "the button shakes";
  EXPECT_EQ(btn.localPosition(), home);
  // Within the 0.5 s lock a tap does nothing.
  store()->ChangeSkin(1);
  EXPECT_EQ(swing(0.1), 0.f);
  RunFor(0.1);
  store()->ChangeSkin(1);
  EXPECT_GT(swing(0.35), 5.f) << "after the lock it shakes again";
  EXPECT_EQ(btn.localPosition(), home);
  EXPECT_EQ(hud()->GetCoinCnt(), 99);
}

// The dialog names what it sells and its price; a refused tap says what is
// missing in the hint line, with the refusal's sound, and the hint comes back.
TEST_F(SkinStoreTest, TheDialogNamesTheSkinAndPriceAndARefusalSaysWhatIsMissing) {
  prefs.SetInt("CoinCount", 380);
  Load();
  hud()->OnStoreBtn();
  Audio::ResetCounts();
  const std::string hint = store()->hintText->text;
  struct Case {
    int skin;
    const char* ask;
    const char* price;
  };
  for (const Case& c : {Case{1, "UNLOCK POPCORN?", "100"}, Case{3, "UNLOCK JEWEL?", "300"}}) {
    store()->ChangeSkin(c.skin);
    ASSERT_TRUE(Shown(store()->purchasePanel));
    EXPECT_EQ(store()->purchaseText->text, c.ask);
    EXPECT_EQ(store()->purchasePriceText->text, c.price);
    store()->OffPurchasePanel();
  }
  store()->ChangeSkin(4);  // 500: 120 short
  EXPECT_EQ(store()->hintText->text, "NEED 120 MORE COINS");
  EXPECT_EQ(Audio::PlayCount("Refused"), 1);
  RunFor(1.7);
  EXPECT_EQ(store()->hintText->text, hint);
  store()->ChangeSkin(1);
  store()->PurchaseSkin();
  EXPECT_EQ(Audio::PlayCount("Purchase"), 1);
  // One coin short says "coin".
  store()->ChangeSkin(4);
  EXPECT_EQ(store()->hintText->text, "NEED 220 MORE COINS");
  RunFor(0.6);
  hud()->BuySkin(hud()->GetCoinCnt() - 499);  // 499 left
  store()->ChangeSkin(5);
  EXPECT_EQ(store()->hintText->text, "NEED 1 MORE COIN");
  // Closing the store takes the note with it.
  hud()->OffStoreBtn();
  EXPECT_EQ(store()->hintText->text, hint);
}

TEST_F(SkinStoreTest, StageLevel3GivesSkin1WithTheDotAndBadgeUntilItIsWorn) {
  prefs.SetInt("BallStageLevel", 2);
  Load();
  // Going from level 2 to 3 hands out the skin without any purchase, and the key is expected on
  // disk as soon as the call returns.
  StageManager::instance->UpStageLevel();
  EXPECT_EQ(SavedPrefs().value("Skin1", 0), 1);
  EXPECT_TRUE(Shown(hud()->storeBtn->child(0)));
  EXPECT_FALSE(Locked(1));
  hud()->OnStoreBtn();
  EXPECT_TRUE(Shown(store()->redDot));
  store()->ChangeSkin(1);
  EXPECT_FALSE(Shown(store()->redDot));
  // Both marks on the store button must be switched off themselves. Reading activeSelf means that
  // a mark hidden only by its parent would not pass.
  EXPECT_FALSE(hud()->storeBtn->child(0)->activeSelf());
  EXPECT_FALSE(hud()->storeBtn->child(1)->activeSelf());
  EXPECT_EQ(BallController::instance->skinNum, 1);
}

TEST_F(SkinStoreTest, ADragInThePreviewWindowDoesNotMoveTheBox) {
  Load();
  // Without this wait the test would prove nothing, because a box that isn't armed yet would
  // ignore the drag anyway.
  RunFor(1.2);  // the box is armed
  hud()->OnStoreBtn();
  const float x0 = BallMove::instance->transform().position().x;
  // Press in the window onto the preview (the middle of the screen) and drag.
  Input::InjectPointer(true, {270, 600});
  // The pointer travels 200 pixels over 20 frames, far enough that a box following it would
  // clearly leave x0.
  for (int i = 1; i <= 20; ++i) {
    Input::InjectMove({270.f + 10.f * float(i), 600});
    Frame();
  }
  Input::InjectPointer(false, {470, 600});
  RunFor(0.5);
  EXPECT_NEAR(BallMove::instance->transform().position().x, x0, 1e-3);
  // Position alone isn't enough: a release passed on to the launcher could drop the box without
  // shifting it sideways.
  EXPECT_TRUE(BallMove::instance->isMove) << "the box was not let go";
}

// The choice of tab isn't remembered over closing. The panels and the tab button's sprite must be
// set back together, or the highlight would disagree with the skins on show.
TEST_F(SkinStoreTest, TheStoreAlwaysOpensOnTheGoodTab) {
  Load();
  hud()->OnStoreBtn();
  store()->OnEpicSkinPanel();
  EXPECT_TRUE(Shown(store()->epicSkinSet));
  EXPECT_FALSE(Shown(store()->goodSkinSet));
  hud()->OffStoreBtn();
  hud()->OnStoreBtn();
  EXPECT_TRUE(Shown(store()->goodSkinSet));
  EXPECT_FALSE(Shown(store()->epicSkinSet));
  EXPECT_EQ(store()->panelBtns[0]->sprite, store()->panelBtnImg[0]);
}

TEST_F(SkinStoreTest, ThePreviewBallsFallAndStartAgainEvery3s) {
  // Ownership and choice are separate keys, and both are set before Load so that skin 4 is already
  // worn when the preview dresses its balls.
  prefs.SetInt("Skin4", 1);
  prefs.SetInt("SkinNumber", 4);
  Load();
  StoreActionManager* preview = StoreActionManager::instance;
  ASSERT_NE(preview->ballSet, nullptr);
  EXPECT_FALSE(Shown(preview->gameObject())) << "hidden until the store opens";
  hud()->OnStoreBtn();
  ASSERT_TRUE(Shown(preview->ballSet));
  Object* ball = preview->ballSet->child(0);
  EXPECT_EQ(ball->GetComponent<MeshRenderer>()->mesh, SkinLooks::BallMesh(4));
  const float startY = ball->transform().localPosition().y;
  RunFor(1.0);
  const float fallen = ball->transform().localPosition().y;
  EXPECT_LT(fallen, startY - 3.f);
  // Together with the first second this makes 3.05 s, so the ball is only 0.05 s into its second
  // fall and well above where it was at 1 s.
  RunFor(2.05);
  EXPECT_GT(ball->transform().localPosition().y, fallen + 3.f) << "back near the start after 3 s";
  hud()->OffStoreBtn();
  EXPECT_FALSE(Shown(preview->ballSet));
}

// Unlike the gift test, which starts at level 2 and raises the level directly, this walks from a
// fresh install through the stage-change event. FirstFail must have reached 2 by then, without a
// single failure being played.
TEST_F(SkinStoreTest, ThroughStageLevel3SkinOneIsOwnedAndTheLessonSpent) {
  Load();
  for (int i = 0; i < 3; ++i) {
    GameEventManager::instance->OnNextStage();
    Frames(2);
  }
  ASSERT_EQ(StageManager::instance->GetStageLevel(), 3);
  const auto saved = SavedPrefs();
  EXPECT_EQ(saved.value("Skin1", 0), 1);
  EXPECT_EQ(saved.value("FirstFail", 0), 2);
}

}  // namespace
}  // namespace md
