#pragma once
// The daily access report: once per UTC calendar day a form with the region,
// platform, package name, custom user id, device identifier, access type and
// (where tracking is allowed) the advertising identifier is posted to the
// publisher's access endpoint; failures are retried 1 s apart; the day of the
// last success is kept in the preference store.
//
// Settings (config/access.json, or the environment):
//   desktop_endpoint  $MULTIDROP_ACCESS_URL   the endpoint off the phones
//   mobile_host       $MULTIDROP_ACCESS_HOST  phones post to https://<host>/client/access
//   timeout_seconds   $MULTIDROP_ACCESS_TIMEOUT  time limit of one post
// $MULTIDROP_ACCESS_URL, when set, is the endpoint on every platform.
#include <string>
#include <vector>

#include "engine/platform/http.h"
#include "engine/platform/main_thread.h"

namespace Vastel {

struct AccessSettings {
  std::string url;
  // Why `url` is empty, for the log line that skips the report.
  std::string missing;
  int retryThreshold = 1;
  double timeoutSeconds = 10;
  // How long a report still in flight at exit may hold the exit.
  double shutdownGraceSeconds = 2;
  // Read from the settings for the running platform kind.
  static AccessSettings FromConfig();
};

class Accessor {
 public:
  static constexpr const char* lastAccess = "PREF_LAST_ACCESS_DATE";
  static constexpr const char* kPath = "/client/access";

  Accessor();
  explicit Accessor(AccessSettings settings);
  ~Accessor();

  const int RETRY_THRESHOLD;  // 10 on Android and iOS, 1 elsewhere
  const std::string url;

  bool isInstall = false;  // no report has ever succeeded here (set by DidAccessToday)
  int retryCount = 0;      // retries made so far; never reset
  std::vector<md::platform::FormField> form;

  std::string CountryCode() const;
  std::string Platform() const;  // "android", "ios" or "unknown"

  // Posts today's report if it is still due.
  void Access();
  bool DidAccessToday();
  void CreateFormAndPost();
  void PostAccess();
  void onWebRequestComplete(const md::platform::HttpResult& result);

  // Gives a post in flight up to `seconds` of wall time to finish (at
  // shutdown, so a success still reaches the store before it is saved).
  void FinishPending(double seconds);
  int attempts() const { return attempts_; }

 private:
  std::string missing_;  // why there is no endpoint
  double timeoutSeconds_;
  md::platform::HttpClient http_;
  md::platform::TimerId retryTimer_ = 0;
  int attempts_ = 0;
};

}  // namespace Vastel
