#pragma once
// How this run plays the game, from the command line: the built-in player,
// when to stop, the level to start at and where the stage reports go.
#include <string>

namespace md {

struct PlayOptions {
  bool bot = false;        // the built-in player plays
  bool botHuman = false;   // ... with a person's reaction time and aim (--bot human)
  int stages = 0;          // stop after this many ended stages; 0 = never
  int level = -1;          // start at this stage level (the scene's test switch); -1 = stored
  std::string reportPath;  // one JSON line per ended stage ("-" = stdout); empty = none

  // The options of this run.
  static PlayOptions& Current();
};

}  // namespace md
