#pragma once
// A headless engine on the virtual clock for tests: Frames(n) runs n frames
// of 1/60 s each.
#include <gtest/gtest.h>

#include "engine/core/clock.h"
#include "engine/core/engine.h"

namespace md::test {

class EngineTest : public ::testing::Test {
 protected:
  VirtualClock clock;
  Engine engine{clock};

  void Frame(double dt = 1.0 / 60.0) {
    clock.Advance(dt);
    engine.Frame();
  }
  void Frames(int n, double dt = 1.0 / 60.0) {
    for (int i = 0; i < n; ++i) Frame(dt);
  }
  // Runs frames until `seconds` of real (virtual) time have passed.
  void RunFor(double seconds) { Frames(int(seconds * 60.0 + 0.5)); }
};

}  // namespace md::test
