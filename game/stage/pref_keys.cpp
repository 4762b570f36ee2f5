#include "game/stage/pref_keys.h"

#include "engine/prefs/prefs.h"

namespace md::keys {

int ReadPlayerRank() {
  const int r = PlayerPrefs::GetInt(kBallPlayerRank, 0);
  return r <= 0 ? kDefaultRank : r;
}

}  // namespace md::keys
