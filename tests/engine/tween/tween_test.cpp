// Tweens: ease endpoints, loops, kill, real time, sequences, blendable colours.
#include "engine/tween/tween.h"

#include <gtest/gtest.h>

#include "engine/core/time.h"
#include "support/engine_fixture.h"

namespace md {
namespace {

// Covers the easing curves as plain functions, then running tweens through the engine fixture. A
// tween reads its start through a getter, or from a transform, and writes each new value back as
// frames pass, so the tests run some time and compare the captured variable with the value
// expected at that moment. Most of them use linear easing to keep that value easy to work out. The
// later tests cover lifetime: kills, sequences that grow while running, and tweens whose object is
// destroyed.
TEST(Ease, EveryCurveStartsAtZeroAndEndsAtOne) {
  // The loop casts each integer back to Ease, so it covers a curve only if its enumerator lies
  // between Linear and InOutBounce.
  for (int e = int(Ease::Linear); e <= int(Ease::InOutBounce); ++e) {
    EXPECT_NEAR(Evaluate(Ease(e), 0.f), 0.f, 1e-5) << e;
    EXPECT_NEAR(Evaluate(Ease(e), 1.f), 1.f, 1e-5) << e;
  }
  EXPECT_NEAR(Evaluate(Ease::Linear, 0.25f), 0.25f, 1e-6);
  // OutQuad is 1 - (1 - t)^2, so 0.5 gives 1 - 0.25 = 0.75.
  EXPECT_NEAR(Evaluate(Ease::OutQuad, 0.5f), 0.75f, 1e-6);
  EXPECT_LT(Evaluate(Ease::InBack, 0.2f), 0.f) << "back eases overshoot";
}

class TweenTest : public test::EngineTest {};

TEST_F(TweenTest, YoyoGoesThereAndBackAndIncrementalKeepsAdding) {
  float yoyo = 0, inc = 0;
  tw::To([&] { return yoyo; }, [&](float v) { yoyo = v; }, 1.f, 1.f)
      .SetEase(Ease::Linear)
      .SetLoops(2, LoopType::Yoyo);
  tw::To([&] { return inc; }, [&](float v) { inc = v; }, 2.f, 1.f)
      .SetEase(Ease::Linear)
      .SetLoops(3, LoopType::Incremental);
  RunFor(0.5);
  EXPECT_NEAR(yoyo, 0.5f, 0.02f);
  EXPECT_NEAR(inc, 1.f, 0.04f);
  // At 1.5 s both tweens are half way through their second loop: the yoyo is on its way down at
  // 0.5, and the incremental one has 2 from the first loop plus 1, which is 3.
  RunFor(1.0);
  EXPECT_NEAR(yoyo, 0.5f, 0.02f) << "half way back";
  EXPECT_NEAR(inc, 3.f, 0.04f);
  RunFor(2.0);
  EXPECT_NEAR(yoyo, 0.f, 1e-5);
  EXPECT_NEAR(inc, 6.f, 1e-4);
  EXPECT_EQ(tw::activeCount(), 0);
}

TEST_F(TweenTest, KillStopsWhereItIsWithoutCompletingUnlessAsked) {
  Object* o = engine.CreateObject("Box");
  int completed = 0;
  TweenRef a = tw::LocalMoveY(o->transform(), 10.f, 1.f).SetEase(Ease::Linear).OnComplete([&] {
    ++completed;
  });
  RunFor(0.5);
  a.Kill();
  // The exact height depends on how many frames ran, so it is kept and compared exactly later; any
  // movement after the kill would show.
  const float y = o->transform().localPosition().y;
  EXPECT_NEAR(y, 5.f, 0.2f);
  RunFor(1.0);
  EXPECT_EQ(o->transform().localPosition().y, y);
  EXPECT_EQ(completed, 0);
  EXPECT_FALSE(a.active());

  TweenRef b = tw::LocalMoveY(o->transform(), 20.f, 1.f).OnComplete([&] { ++completed; });
  // The second tween has barely started, so reaching 20 exactly can come only from the completing
  // kill. The shared counter was still 0 after the first kill, so 1 means a single completion.
  Frame();
  b.Kill(true);
  EXPECT_EQ(o->transform().localPosition().y, 20.f);
  EXPECT_EQ(completed, 1);
}

TEST_F(TweenTest, RealTimeTweenMovesWhileTheTimeScaleIsZeroAndGameTimeOneWaits) {
  float real = 0, game = 0;
  tw::To([&] { return real; }, [&](float v) { real = v; }, 1.f, 1.f)
      .SetEase(Ease::Linear)
      .SetRealTime(true);
  tw::To([&] { return game; }, [&](float v) { game = v; }, 1.f, 1.f).SetEase(Ease::Linear);
  Time::SetTimeScale(0);
  RunFor(0.5);
  EXPECT_NEAR(real, 0.5f, 0.03f);
  EXPECT_EQ(game, 0.f);
  Time::SetTimeScale(1);
}

TEST_F(TweenTest, DelaySequenceAndTweensDyingWithTheirObject) {
  Object* o = engine.CreateObject("Splash");
  std::vector<std::string> log;
  float alpha = 0;
  TweenRef seq = tw::Sequence();
  // The sequence waits until 0.25 s, fades until 0.75 s, waits again and fires its callback at 1
  // s. The checks fall at 0.2 s, 0.5 s and 1.1 s; at 0.5 s the fade has run 0.25 of its 0.5 s, so
  // alpha is 0.5.
  seq.AppendInterval(0.25f)
      .Append(tw::To([&] { return alpha; }, [&](float v) { alpha = v; }, 1.f, 0.5f)
                  .SetEase(Ease::Linear))
      .AppendInterval(0.25f)
      .AppendCallback([&] { log.push_back("faded"); });
  RunFor(0.2);
  EXPECT_EQ(alpha, 0.f);
  RunFor(0.3);
  EXPECT_NEAR(alpha, 0.5f, 0.05f);
  RunFor(0.6);
  EXPECT_EQ(alpha, 1.f);
  EXPECT_EQ(log, std::vector<std::string>{"faded"});
  EXPECT_FALSE(seq.active());

  tw::LocalMoveY(o->transform(), 5.f, 1.f).SetDelay(0.5f);
  RunFor(0.4);
  EXPECT_EQ(o->transform().localPosition().y, 0.f) << "still in its delay";
  Destroy(o);
  Frame();
  RunFor(1.0);
  EXPECT_EQ(tw::activeCount(), 0) << "a tween on a destroyed object dies with it";
}

TEST_F(TweenTest, CompletionCallbacksThatStartTweensDuringAKillOrASequence) {
  // Each completion starts more tweens, enough to make the tween lists grow
  // while a kill or a sequence is walking them.
  int target = 0;
  float sink = 0;
  int completed = 0;
  auto spawn = [&] {
    ++completed;
    for (int i = 0; i < 64; ++i) tw::To([&] { return sink; }, [&](float v) { sink = v; }, 1.f, 1.f);
  };
  for (int i = 0; i < 8; ++i) {
    // The address of target is the key that Kill uses below. The tweens started by spawn carry no
    // such key, which is why all 512 of them outlive the kill.
    tw::To([&] { return sink; }, [&](float v) { sink = v; }, 1.f, 1.f, {}, &target)
        .OnComplete(spawn);
  }
  EXPECT_EQ(tw::Kill(&target, true), 8);
  EXPECT_EQ(completed, 8);
  EXPECT_EQ(tw::activeCount(), 8 * 64) << "tweens made by the completions live on";

  tw::KillAll();
  Frame();
  completed = 0;
  TweenRef seq = tw::Sequence();
  for (int i = 0; i < 8; ++i) {
    // The handle is captured by value, and the copy still refers to the running sequence, so the
    // inner callback joins the list being walked.
    seq.AppendCallback([&, seq]() mutable {
      spawn();
      seq.AppendCallback([&] { ++completed; });  // grows the running sequence
    });
  }
  RunFor(0.1);
  EXPECT_EQ(completed, 8 + 8) << "callbacks appended while running fire too";
}

TEST_F(TweenTest, KillingWithCompletionAfterTheObjectIsGoneTouchesNothing) {
  Object* o = engine.CreateObject("Box");
  int completed = 0;
  // The address is taken while the object exists and later serves only as a key; the test never
  // reads through it.
  const void* key = &o->transform();
  TweenRef t = tw::LocalMoveY(o->transform(), 10.f, 1.f).OnComplete([&] { ++completed; });
  tw::LocalMoveY(o->transform(), 10.f, 1.f).OnComplete([&] { ++completed; });
  Frame();
  Destroy(o);
  Frame();  // the object is gone at the end of this frame
  t.Kill(true);
  tw::Kill(key, true);
  EXPECT_EQ(completed, 0) << "a tween dies with its object and does not complete";
  EXPECT_FALSE(t.active());
}

TEST_F(TweenTest, BlendableColourTweensOnOnePropertyAddUp) {
  Color c(0, 0, 0, 1);
  auto get = [&] { return c; };
  auto set = [&](Color v) { c = v; };
  // A blendable tween adds its change each frame, so whatever else moves the
  // property meanwhile (another tween, a direct write) is kept; a plain tween
  // would overwrite it.
  Color plain(0, 0, 0, 1);
  tw::BlendableColor(get, set, Color(1, 0, 0, 1), 0.2f).SetEase(Ease::Linear);
  tw::To([&] { return plain; }, [&](Color v) { plain = v; }, Color(1, 0, 0, 1), 0.2f)
      .SetEase(Ease::Linear);
  RunFor(0.1);
  c.b = 1;
  plain.b = 1;
  // The blendable tween has half its red left to add and no blue, so the 1 written to blue
  // survives. The plain tween writes its whole colour again and ends at blue 0.
  RunFor(0.15);
  EXPECT_NEAR(c.r, 1.f, 1e-4);
  EXPECT_NEAR(c.b, 1.f, 1e-4);
  EXPECT_NEAR(plain.b, 0.f, 1e-4);
  EXPECT_NEAR(c.a, 1.f, 1e-4);
}

}  // namespace
}  // namespace md
