/*
 * Steps a pile of 500 balls 300 times and prints its figures for reading; no expectation is set on
 * any of them.
 */
#include <gtest/gtest.h>
#include "bench/scenes.h"
using namespace md::physics;
TEST(Smoke, Pile) {
  scenes::OurScene s(scenes::Pile(500));
  for (int i = 0; i < 300; ++i) s.Step();
  auto p = s.Positions();
  printf("ke %g overlap %g leaked %d contacts %u/%u colours %d\n", s.KineticEnergyPerBall(),
         scenes::WorstOverlap(s.spec, p), scenes::Leaked(s.spec, p), s.world.Stats().sphereContacts,
         s.world.Stats().surfaceContacts, s.world.Stats().colours);
}
