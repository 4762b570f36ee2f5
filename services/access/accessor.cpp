/*
 * Posts a form when the stored day is not today's UTC day, and repeats it on a timer after a
 * failure. Access makes the date check, CreateFormAndPost fills the form and PostAccess sends it;
 * onWebRequestComplete then either stores the date or sets a timer that calls PostAccess again
 * with the same form. The date is written only on success, so a run that gives up leaves the
 * report due at the next Access.
 */
#include "services/access/accessor.h"

#include <spdlog/spdlog.h>

#include "engine/core/log.h"
#include "engine/platform/config.h"
#include "engine/platform/device.h"
#include "engine/platform/url_opener.h"
#include "engine/platform/wall_clock.h"
#include "engine/prefs/prefs.h"
#include "services/access/sunlog.h"

namespace Vastel {

using md::PlayerPrefs;
namespace platform = md::platform;

AccessSettings AccessSettings::FromConfig() {
  AccessSettings s;
  const platform::SettingsFile f = platform::SettingsFile::Load("access");
  if (!f.ok())
    spdlog::error("[SUNLOG] settings: {}; using the environment and defaults", f.error());
  const bool phone = platform::Platform().kind != platform::PlatformKind::kDesktop;
  s.retryThreshold = phone ? 10 : 1;
  s.timeoutSeconds = f.NumberInRange("timeout_seconds", "MULTIDROP_ACCESS_TIMEOUT", 10.0, 0.1, 300);
  s.shutdownGraceSeconds = f.NumberInRange("shutdown_grace_seconds", 2.0, 0, 30);
  // No endpoint is built in: the endpoint and the host are settings only.
  if (const char* env = std::getenv("MULTIDROP_ACCESS_URL"); env && *env) {
    s.url = env;
  } else if (phone) {
    const std::string host = f.Text("mobile_host", "MULTIDROP_ACCESS_HOST", "");
    // The setting holds a host alone; scheme and path are added here. An empty host must leave url
    // empty, or the check in PostAccess would be handed an address with no host.
    if (!host.empty()) s.url = "https://" + host + Accessor::kPath;
  } else {
    s.url = f.Text("desktop_endpoint", "", "");
  }
  if (s.url.empty()) {
    const char* key = phone ? "mobile_host" : "desktop_endpoint";
    // found() is asked before ok(), so an absent file is reported as missing and not as unusable.
    if (!f.found()) {
      s.missing = f.label() + " is missing";
    } else if (!f.ok()) {
      s.missing = f.label() + " cannot be used";
    } else {
      s.missing = f.label() + " sets no " + key;
    }
  }
  return s;
}

Accessor::Accessor() : Accessor(AccessSettings::FromConfig()) {}

Accessor::Accessor(AccessSettings s)
    : RETRY_THRESHOLD(s.retryThreshold),
      url(std::move(s.url)),
      missing_(std::move(s.missing)),
      timeoutSeconds_(s.timeoutSeconds) {}

Accessor::~Accessor() {
  // The timer's callback holds this object's address, so it must not fire once the object is gone.
  if (retryTimer_) platform::CancelTimer(retryTimer_);
}

std::string Accessor::CountryCode() const {
  return platform::RegionCode();
}

std::string Accessor::Platform() const {
  switch (platform::Platform().kind) {
    case platform::PlatformKind::kAndroid:
      return "android";
    case platform::PlatformKind::kIOS:
      return "ios";
    default:
      return "unknown";
  }
}

void Accessor::Access() {
  if (!DidAccessToday()) CreateFormAndPost();
}

bool Accessor::DidAccessToday() {
  const std::string last = PlayerPrefs::GetString(lastAccess, "new");
  // The default "new" can never equal a date, so a missing key marks an install and also makes the
  // report due.
  isInstall = last == "new";
  return platform::UtcShortDate(platform::WallNow()) == last;
}

void Accessor::CreateFormAndPost() {
  // The form is a member because retries send it again; without clearing, a second call would
  // append every field twice.
  form.clear();
  form.push_back({"cc", CountryCode()});
  form.push_back({"platform", Platform()});
  form.push_back({"package_name", platform::Platform().packageId});
  form.push_back({"cuid", Sunlog::identifier->CustomUser()});
  form.push_back({"idfv", Sunlog::identifier->ForVendor()});
  form.push_back({"access_type", isInstall ? "install" : "access"});
  // Until the identifier request has been answered, the flag is the one stored by an earlier run,
  // or on by default, and the advertising id is empty. The answer should therefore come before
  // this call.
  if (Sunlog::identifier->TrackingEnabled())
    form.push_back({"idfa", Sunlog::identifier->ForAdvertising()});
  PostAccess();
}

void Accessor::PostAccess() {
  // When a retry leads here its timer has already fired; with the id at 0 the destructor does not
  // try to cancel it.
  retryTimer_ = 0;
  if (url.empty() || !platform::IsOpenableUrl(url)) {
    spdlog::error(
        "[SUNLOG] no usable access endpoint ('{}'){}: set desktop_endpoint or mobile_host in "
        "config/access.json, or "
        "$MULTIDROP_ACCESS_URL; the report is skipped",
        md::LogUrl(url), missing_.empty() ? std::string() : " (" + missing_ + ")");
    return;
  }
  // Counts posts handed to the client; a report skipped for want of an endpoint is not among them.
  ++attempts_;
  http_.PostForm(url, form, timeoutSeconds_,
                 [this](const platform::HttpResult& r) { onWebRequestComplete(r); });
}

void Accessor::onWebRequestComplete(const platform::HttpResult& r) {
  // Only the server's own 2xx is a success: a redirect (never followed) or a
  // proxy's answer is not, and the day stays open.
  if (!r.ok()) {
    // A threshold of 10 allows 11 posts, the first and ten retries. The count belongs to the
    // object, so a later report gets only the retries that are left.
    if (retryCount >= RETRY_THRESHOLD) return;  // given up for this run
    ++retryCount;
    spdlog::warn("[SUNLOG] ERROR: {}", r.responseCode);
    // The address without user information or query, which may hold secrets.
    if (r.networkError) {
      spdlog::info("[SUNLOG] no answer from {}: {}", md::LogUrl(url), md::LogValue(r.error));
    } else if (r.responseCode < 400) {
      // No error status, and still no success: a redirect, which is never followed.
      spdlog::info("[SUNLOG] {} did not take the report: {}", md::LogUrl(url), r.error);
    }
    retryTimer_ = platform::AfterRealSeconds(1.0, [this] { PostAccess(); });
    return;
  }
  spdlog::info("[SUNLOG] SUCCESSFUL: {}", r.responseCode);
  // The day is taken when the answer arrives: a post sent just before midnight UTC and answered
  // after it counts for the new day.
  PlayerPrefs::SetString(lastAccess, platform::UtcShortDate(platform::WallNow()));
}

void Accessor::FinishPending(double seconds) {
  http_.Drain(seconds);
}

}  // namespace Vastel
