#pragma once
// The keys of the preference store, in one place, with their odd readings.
#include <cstdint>
#include <limits>
#include <string>

#include "engine/prefs/prefs.h"

namespace md::keys {

inline constexpr const char* kBallStageLevel = "BallStageLevel";
inline constexpr const char* kClearZero = "ClearZero";  // first-launch marker, written as 111
inline constexpr const char* kCoinCount = "CoinCount";
inline constexpr const char* kIsOnAudio = "IsOnAudio";        // inverted: 0 = sound on, 1 = off
inline constexpr const char* kIsOnHaptic = "IsOnHaptic";      // inverted: 0 = vibration on, 1 = off
inline constexpr const char* kIsOnMusic = "IsOnMusic";        // inverted: 0 = music on, 1 = off
inline constexpr const char* kReduceMotion = "ReduceMotion";  // 1 = no shakes, confetti or scrolls
inline constexpr const char* kBallBestScore = "BallBestScore";
inline constexpr const char* kBallTotalScore = "BallTotalScore";
inline constexpr const char* kBallPlayerRank = "BallPlayerRank";  // see ReadPlayerRank
inline constexpr const char* kSkinNumber = "SkinNumber";
inline constexpr const char* kShapes = "Shapes";        // the balls' state marks: above 0 = shown
inline constexpr const char* kFirstFail = "FirstFail";  // written as 2; above 0 = set
inline constexpr const char* kRetentionStamp = "retentionStamp";
inline constexpr const char* kLastAccessDate = "PREF_LAST_ACCESS_DATE";  // "new" when absent
inline constexpr const char* kCustomUserId = "PREF_IDCU";
inline constexpr const char* kTrackingEnabled = "PREF_TRACKING_ENABLED";  // only 1 = enabled
inline constexpr const char* kReferrer = "PREF_REFERRER";

// Every key the game keeps, with its kind: the store checks each value read
// from the file against it (a text under an integer key reads as absent) and
// keeps only a few keys that are not here. Skins 1 to 5 have keys; skin 0's
// is never written but read like the others.
inline constexpr PrefKey kStoredKeys[] = {
    {kBallStageLevel, PrefKey::kInt},
    {kClearZero, PrefKey::kInt},
    {kCoinCount, PrefKey::kInt, 0},  // a balance below 0 comes from a damaged save
    {kIsOnAudio, PrefKey::kInt},
    {kIsOnHaptic, PrefKey::kInt},
    {kBallBestScore, PrefKey::kInt},
    {kBallTotalScore, PrefKey::kInt},
    {kBallPlayerRank, PrefKey::kInt},
    {"Skin0", PrefKey::kInt},
    {"Skin1", PrefKey::kInt},
    {"Skin2", PrefKey::kInt},
    {"Skin3", PrefKey::kInt},
    {"Skin4", PrefKey::kInt},
    {"Skin5", PrefKey::kInt},
    {kSkinNumber, PrefKey::kInt},
    {kFirstFail, PrefKey::kInt},
    {kRetentionStamp, PrefKey::kText, 0, 32},  // a signed 64-bit number in decimal
    {kLastAccessDate, PrefKey::kText, 0, 32},  // "new" or a short date
    {kCustomUserId, PrefKey::kText, 0, 64},    // 32 hexadecimal digits
    {kTrackingEnabled, PrefKey::kInt},
    {kReferrer, PrefKey::kInt},
};

inline constexpr int kClearZeroValue = 111;
inline constexpr int kFirstFailValue = 2;
inline constexpr int kDefaultRank = 16433;

// "Skin1" .. "Skin5": owned when above 0; skin 0 is always owned and never written.
inline std::string SkinKey(int index) {
  return "Skin" + std::to_string(index);
}

// The player's stored rank: a stored 0 or less (or none) reads as the start
// rank, and so does one above it (ranks start there and only fall, so a
// higher one comes from a damaged save; it is reported).
int ReadPlayerRank();

// A stored count (the coin balance, the total score) plus `add`: at the ends
// of the 32-bit range it stops there instead of wrapping, so a balance
// loaded from a save that is already at the top takes its payouts whole.
inline int32_t AddCapped(int32_t count, int32_t add) {
  int32_t sum;
  if (!__builtin_add_overflow(count, add, &sum)) return sum;
  return add > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
}

}  // namespace md::keys
