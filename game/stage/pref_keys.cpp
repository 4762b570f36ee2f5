#include "game/stage/pref_keys.h"

#include <spdlog/spdlog.h>

#include "engine/prefs/prefs.h"

namespace md::keys {

int ReadPlayerRank() {
  const int r = PlayerPrefs::GetInt(kBallPlayerRank, 0);
  if (r > kDefaultRank) {
    // Read at every stage end: the warning once per stored value.
    static int reported = 0;
    if (r != reported) {
      spdlog::warn(
          "preferences: \"{}\" holds {}, above the start rank {} that ranks only fall from; it "
          "reads as {}",
          kBallPlayerRank, r, kDefaultRank, kDefaultRank);
      reported = r;
    }
    return kDefaultRank;
  }
  return r <= 0 ? kDefaultRank : r;
}

}  // namespace md::keys
