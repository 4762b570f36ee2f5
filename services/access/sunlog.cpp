#include "services/access/sunlog.h"

#include <spdlog/spdlog.h>

#include "engine/core/runtime.h"
#include "engine/platform/config.h"
#include "engine/platform/main_thread.h"

namespace Vastel {

std::unique_ptr<Identifier> Sunlog::identifier;
std::unique_ptr<Referrer> Sunlog::referrer;
std::unique_ptr<Accessor> Sunlog::accessor;

namespace {
// A report still in flight when the program closes gets this long to land,
// so its success reaches the preference store before the exit save.
double ShutdownGraceSeconds() {
  return AccessSettings::FromConfig().shutdownGraceSeconds;
}

}  // namespace

// The access report starts once the first scene has loaded.
void RegisterSunlogStartup() {
  md::RegisterStartupHook("Sunlog", &Sunlog::AfterSceneLoad);
}

void Sunlog::AfterSceneLoad() {
  initialize();
}

void Sunlog::initialize() {
  spdlog::info("[SUNLOG] INIT");
  identifier = std::make_unique<Identifier>(&Sunlog::OnIdentifierReady);
  referrer = std::make_unique<Referrer>(&Sunlog::OnReferrerReady);
  // Has to exist before the two initialize calls below: either can call back at once, and
  // OnAccessReady uses the accessor without a null test.
  accessor = std::make_unique<Accessor>();
  const double grace = ShutdownGraceSeconds();
  // The grace time is captured by value, while the accessor is looked up at exit, when Shutdown
  // may already have dropped it.
  md::platform::AtEngineShutdown([grace] {
    if (accessor) accessor->FinishPending(grace);
  });
  identifier->initialize();
  referrer->initialize();
}

void Sunlog::Shutdown() {
  accessor.reset();
  referrer.reset();
  identifier.reset();
}

std::string Sunlog::CustomUserID() {
  if (!identifier) initialize();
  return identifier->CustomUser();
}

void Sunlog::OnIdentifierReady() {
  TryToSetAccessReady();
}
void Sunlog::OnReferrerReady() {
  TryToSetAccessReady();
}

void Sunlog::TryToSetAccessReady() {
  if (IsReadyToAccess()) OnAccessReady();
}

bool Sunlog::IsReadyToAccess() {
  return identifier && referrer && identifier->IsIdentifierReady() && referrer->IsReferrerReady();
}

void Sunlog::OnAccessReady() {
  if (!accessor->DidAccessToday()) accessor->CreateFormAndPost();
}

}  // namespace Vastel
