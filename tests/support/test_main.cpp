// The test programs' main: registers the types of the layers the program
// links (the engine's alone for tests/engine, every layer for the others),
// then runs the tests. Types a test file makes for itself it registers itself.
#include <gtest/gtest.h>

#include "app/register_types.h"

int main(int argc, char** argv) {
#ifdef MD_TEST_ENGINE_ONLY
  md::RegisterEngineTypes();
#else
  md::RegisterAllTypes();
#endif
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
