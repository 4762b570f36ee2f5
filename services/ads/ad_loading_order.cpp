/*
 * Translates the six loading orders to their member names and back through one table, which the
 * scene field's parser relies on for both spellings.
 */
#include "services/ads/ad_loading_order.h"

namespace md {

namespace {
struct Named {
  AdLoadingOrder order;
  const char* name;
};
// The values follow from the format codes: Banner_Inter_Reward is 0 + (1 << 2) + (2 << 4) = 36, or
// 0x24.
constexpr Named kOrders[] = {
    {AdLoadingOrder::Inter_Reward_Banner, "Inter_Reward_Banner"},
    {AdLoadingOrder::Inter_Banner_Reward, "Inter_Banner_Reward"},
    {AdLoadingOrder::Reward_Inter_Banner, "Reward_Inter_Banner"},
    {AdLoadingOrder::Reward_Banner_Inter, "Reward_Banner_Inter"},
    {AdLoadingOrder::Banner_Inter_Reward, "Banner_Inter_Reward"},
    {AdLoadingOrder::Banner_Reward_Inter, "Banner_Reward_Inter"},
};
}  // namespace

const char* AdLoadingOrderName(AdLoadingOrder order) {
  for (const auto& n : kOrders) {
    if (n.order == order) return n.name;
  }
  return "?";
}

std::optional<AdLoadingOrder> ParseAdLoadingOrder(const std::string& name) {
  for (const auto& n : kOrders) {
    if (name == n.name) return n.order;
  }
  return std::nullopt;
}

std::optional<AdLoadingOrder> AdLoadingOrderFromValue(int value) {
  for (const auto& n : kOrders) {
    // Comparing with the table instead of casting rejects numbers such as 0, which would decode as
    // banner three times.
    if (int(n.order) == value) return n.order;
  }
  return std::nullopt;
}

}  // namespace md
