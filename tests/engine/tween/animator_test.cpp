// The animator: bool and float parameters driving poses.
#include "engine/tween/animator.h"

#include <gtest/gtest.h>

#include "support/engine_fixture.h"

namespace md {
namespace {

// Drives one Animator on a box whose two children are posed by parameters: a bool turns the lid
// over half a second, and a float blends the piece between two positions. SetUp fills in
// parameters and motions while the box is inactive and activates it last, so each test starts with
// the poses applied. The tests then change parameters, run frames and read the children's local
// transforms.
class AnimatorTest : public test::EngineTest {
 protected:
  Object* lid = nullptr;
  Object* piece = nullptr;
  Animator* anim = nullptr;
  void SetUp() override {
    Object* box = engine.CreateObject("Box");
    box->SetActive(false);
    lid = engine.CreateObject("Lid");
    lid->SetParent(box);
    piece = engine.CreateObject("Piece");
    piece->SetParent(box);
    anim = box->AddComponent<Animator>();
    anim->bools["IsOpen"] = false;
    anim->floats["Weight"] = 0.f;
    anim->motions.push_back(
        {"IsOpen", lid, Animator::Property::kLocalEulerAngles, {0, 0, 0}, {0, 0, 90}, 0.5f});
    anim->motions.push_back(
        {"Weight", piece, Animator::Property::kLocalPosition, {2, 0, 0}, {2, -1, 0}, 0.f});
    box->SetActive(true);
  }
};

TEST_F(AnimatorTest, ABoolMovesItsPoseOverTheDurationAndAFloatBlendsByItsValue) {
  EXPECT_EQ(piece->transform().localPosition(), glm::vec3(2, 0, 0))
      << "enabling puts every pose in place";
  anim->SetBool("IsOpen", true);
  RunFor(0.25);
  EXPECT_NEAR(lid->transform().localEulerAngles().z, 45.f, 2.f) << "half way after half the time";
  // 0.75 s have now passed on a 0.5 s motion, so the lid must rest exactly on its end pose and the
  // tolerance can be tight.
  RunFor(0.5);
  EXPECT_NEAR(lid->transform().localEulerAngles().z, 90.f, 1e-3f);
  anim->SetFloat("Weight", 0.3f);
  Frame();
  EXPECT_NEAR(piece->transform().localPosition().y, -0.3f, 1e-5f);
  anim->SetFloat("Weight", 1.7f);
  Frame();
  EXPECT_NEAR(piece->transform().localPosition().y, -1.f, 1e-5f)
      << "the blend stops at the end pose";
  EXPECT_FLOAT_EQ(anim->GetFloat("Weight"), 1.7f) << "the parameter keeps its value";
}

TEST_F(AnimatorTest, ADisabledAnimatorLeavesThePosesAndRebindPutsThemBack) {
  anim->SetFloat("Weight", 0.5f);
  Frame();
  anim->SetEnabled(false);
  anim->SetFloat("Weight", 0.f);
  piece->transform().SetLocalPosition(glm::vec3(7, 7, 7));  // thrown away by something else
  Frame();
  EXPECT_EQ(piece->transform().localPosition(), glm::vec3(7, 7, 7));
  anim->SetEnabled(true);
  // Weight became 0 while the animator was disabled, so the rebind must give the start pose (2, 0,
  // 0), not the half-way pose of the last frame it ran. No frame runs before the check, so Rebind
  // has to apply the pose itself.
  anim->Rebind();
  EXPECT_EQ(piece->transform().localPosition(), glm::vec3(2, 0, 0));
  anim->SetFloat("Missing", 1.f);  // warns, changes nothing
  EXPECT_FLOAT_EQ(anim->GetFloat("Missing"), 0.f);
}

}  // namespace
}  // namespace md
