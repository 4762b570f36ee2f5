/*
 * Holds the single attribution SDK: the first Attribution() call builds an in-memory one unless
 * SetAttribution installed another, and replacing it destroys the old object along with references
 * to it.
 */
#include "services/sdk/attribution.h"

namespace md::sdk {

namespace {
class LocalAttribution final : public AttributionSdk {
 public:
  void SetCustomerUserId(const std::string& id) override { id_ = id; }
  const std::string& customerUserId() const override { return id_; }

 private:
  std::string id_;
};
std::unique_ptr<AttributionSdk> g_sdk;
}  // namespace

AttributionSdk& Attribution() {
  if (!g_sdk) g_sdk = std::make_unique<LocalAttribution>();
  return *g_sdk;
}

void SetAttribution(std::unique_ptr<AttributionSdk> sdk) {
  g_sdk = std::move(sdk);
}

}  // namespace md::sdk
