#pragma once
// The order in which the three ad formats are set up: three 2-bit format
// codes (0 banner, 1 interstitial, 2 rewarded), the first in bits 0-1, the
// second in bits 2-3, the third in bits 4-5.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/registry.h"

namespace md {

enum class AdLoadingOrder : uint8_t {
  Inter_Reward_Banner = 0x09,
  Inter_Banner_Reward = 0x21,
  Reward_Inter_Banner = 0x06,
  Reward_Banner_Inter = 0x12,
  Banner_Inter_Reward = 0x24,
  Banner_Reward_Inter = 0x18,
};

enum class AdFormatCode : uint8_t { Banner = 0, Interstitial = 1, Rewarded = 2 };

// The format set up at `position` (0, 1 or 2).
inline AdFormatCode FormatAt(AdLoadingOrder order, int position) {
  return static_cast<AdFormatCode>((static_cast<uint8_t>(order) >> (2 * position)) & 0x3);
}

const char* AdLoadingOrderName(AdLoadingOrder order);
// By member name, or by value when it is one of the six members.
std::optional<AdLoadingOrder> ParseAdLoadingOrder(const std::string& name);
std::optional<AdLoadingOrder> AdLoadingOrderFromValue(int value);

// Scene field: a member name ("Banner_Inter_Reward") or its value (36).
template <>
struct FieldCodec<AdLoadingOrder> {
  static void Read(const json& j, AdLoadingOrder& out, FieldContext& ctx) {
    std::optional<AdLoadingOrder> v;
    if (j.is_string()) v = ParseAdLoadingOrder(j.get<std::string>());
    if (IntegerFits<int>(j)) v = AdLoadingOrderFromValue(j.get<int>());
    if (!v) {
      ctx.Fail(
          "expected one of Inter_Reward_Banner, Inter_Banner_Reward, Reward_Inter_Banner, "
          "Reward_Banner_Inter, Banner_Inter_Reward, Banner_Reward_Inter (or its value)");
    }
    out = *v;
  }
};

}  // namespace md
