// The inline function wrapper behaves like std::function for what the tweens
// do with it: captures live exactly as long as the wrappers holding them
// (copies share nothing, a move leaves the source empty), captures too big
// for the inline room still work, and empty things stay empty.
#include "engine/core/inline_function.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace md {
namespace {

TEST(InlineFunctionTest, CapturesLiveAsLongAsTheirWrappersSmallOrBig) {
  auto token = std::make_shared<int>(5);
  std::array<int, 32> big{};  // 128 bytes: past the inline room
  big[31] = 7;
  for (const bool useBig : {false, true}) {
    SCOPED_TRACE(useBig ? "big capture" : "small capture");
    {
      InlineFunction<int(int)> f;
      if (useBig) {
        f = [token, big](int x) { return *token + big[31] + x; };
      } else {
        f = [token](int x) { return *token + x; };
      }
      const int extra = useBig ? 7 : 0;
      EXPECT_EQ(token.use_count(), 2);
      InlineFunction<int(int)> copy = f;
      EXPECT_EQ(token.use_count(), 3);
      EXPECT_EQ(copy(1), 6 + extra);
      InlineFunction<int(int)> moved = std::move(f);
      EXPECT_FALSE(f) << "a moved-from wrapper is empty";
      EXPECT_EQ(token.use_count(), 3) << "a move neither copies nor drops the capture";
      EXPECT_EQ(moved(2), 7 + extra);
      copy = nullptr;
      EXPECT_EQ(token.use_count(), 2);
      InlineFunction<int(int)>& same = moved;
      moved = same;  // self-assignment keeps it
      EXPECT_EQ(moved(0), 5 + extra);
    }
    EXPECT_EQ(token.use_count(), 1) << "every capture is destroyed once";
  }
}

TEST(InlineFunctionTest, EmptySourcesMakeEmptyWrappers) {
  std::function<void()> none;
  int (*nullFn)() = nullptr;
  InlineFunction<void()> a = none;
  InlineFunction<int()> b = nullFn;
  InlineFunction<void()> c = nullptr;
  EXPECT_FALSE(a);
  EXPECT_FALSE(b);
  EXPECT_FALSE(c);
  EXPECT_THROW(c(), std::bad_function_call);
  int calls = 0;
  std::function<void()> some = [&calls] { ++calls; };
  InlineFunction<void()> d = some;
  ASSERT_TRUE(d);
  d();
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace md
