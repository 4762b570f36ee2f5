#pragma once
// Start-up of the daily access report: creates the identifier, referrer and
// reporter objects before the first scene loads and posts the report once
// the identifiers are ready. Also serves the custom user id to the ads and
// analytics services.
#include <memory>
#include <string>

#include "services/access/accessor.h"
#include "services/access/identifier.h"
#include "services/access/referrer.h"

namespace Vastel {

class Sunlog {
 public:
  static std::unique_ptr<Identifier> identifier;
  static std::unique_ptr<Referrer> referrer;
  static std::unique_ptr<Accessor> accessor;

  static std::string CustomUserID();
  // The start-up hook, run once before the first scene loads.
  static void AfterSceneLoad();
  // Drops the three objects (an in-flight post is abandoned); the next use
  // starts afresh.
  static void Shutdown();

 private:
  static void initialize();
  static void OnIdentifierReady();
  static void OnReferrerReady();
  static void TryToSetAccessReady();
  static bool IsReadyToAccess();
  static void OnAccessReady();
};

}  // namespace Vastel
