#pragma once
// The attribution SDK: the game only hands it the player's custom user id.
#include <memory>
#include <string>

namespace md::sdk {

class AttributionSdk {
 public:
  virtual ~AttributionSdk() = default;
  virtual void SetCustomerUserId(const std::string& id) = 0;
  virtual const std::string& customerUserId() const = 0;
};

// The local stand-in keeps the id in memory.
AttributionSdk& Attribution();
void SetAttribution(std::unique_ptr<AttributionSdk> sdk);

}  // namespace md::sdk
