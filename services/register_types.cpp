/*
 * Registers the service component types by calling one function per type, then the two start-up
 * hooks, all behind a run-once flag.
 */
#include "services/register_types.h"

#include "engine/core/registry.h"

namespace Vastel {
// Defined in another source file; the namespace here must match that definition for the link to
// succeed.
void RegisterSunlogStartup();
}  // namespace Vastel

namespace md {

MD_DECLARE_TYPE(VastelSplash);
MD_DECLARE_TYPE(CPButton);
MD_DECLARE_TYPE(AdTestScript);
MD_DECLARE_TYPE(DonDestroyObj);
MD_DECLARE_TYPE(AsyncSceneTransfer);
MD_DECLARE_TYPE(CustomReviewManager);
MD_DECLARE_TYPE(RemoteSetter);
MD_DECLARE_TYPE(EventsManager);
MD_DECLARE_TYPE(TimeInterstitialShower);
MD_DECLARE_TYPE(AdsManager);
MD_DECLARE_TYPE(AudioAdsManager);
void RegisterStandInScreensStartup();

void RegisterServiceTypes() {
  static bool done = false;
  if (done) return;
  // Set before the calls below, so a nested call would also return at once.
  done = true;
  RegisterType_VastelSplash();
  RegisterType_CPButton();
  RegisterType_AdTestScript();
  RegisterType_DonDestroyObj();
  RegisterType_AsyncSceneTransfer();
  RegisterType_CustomReviewManager();
  RegisterType_RemoteSetter();
  RegisterType_EventsManager();
  RegisterType_TimeInterstitialShower();
  RegisterType_AdsManager();
  RegisterType_AudioAdsManager();
  Vastel::RegisterSunlogStartup();
  RegisterStandInScreensStartup();
}

}  // namespace md
