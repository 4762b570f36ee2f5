/*
 * Builds the options on first use; callers share that one object.
 */
#include "game/stage/play_options.h"

namespace md {

PlayOptions& PlayOptions::Current() {
  static PlayOptions options;
  return options;
}

}  // namespace md
