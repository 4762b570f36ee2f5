#pragma once
// The analytics SDK: an asynchronous dependency check, the user id, and
// events by name with string or number parameters. The local stand-in appends
// each event as one JSON line to analytics.jsonl in the data directory:
//   {"time":"2026-12-23T10:22:51.123Z","user_id":"...","name":"Try",
//    "params":{"Stage":"Stage 1","Retention":"Day 0"}}
// (parameters in the order given). Its dependency check runs on a worker
// thread (the data directory must take the file) and its continuation is
// posted to the main thread.
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace md::sdk {

enum class DependencyStatus {
  kAvailable,
  kUnavailableDisabled,
  kUnavailableInvalid,
  kUnavailableMissing,
  kUnavailablePermission,
  kUnavailableUpdaterequired,
  kUnavailableUpdating,
  kUnavailableOther,
};
// "Available", "UnavailableMissing", ...
const char* DependencyStatusName(DependencyStatus s);
bool ParseDependencyStatus(const std::string& name, DependencyStatus& out);

struct AnalyticsParameter {
  std::string name;
  std::variant<std::string, double> value;
};

// The SDK's predefined names.
inline constexpr const char* kEventAppOpen = "app_open";
inline constexpr const char* kEventLevelStart = "level_start";
inline constexpr const char* kEventLevelEnd = "level_end";
inline constexpr const char* kParameterLevelName = "level_name";

class AnalyticsSdk {
 public:
  virtual ~AnalyticsSdk() = default;
  virtual const char* ShortName() const = 0;
  // `done` runs on the main thread.
  virtual void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) = 0;
  virtual void SetUserId(const std::string& id) = 0;
  virtual void LogEvent(const std::string& name,
                        const std::vector<AnalyticsParameter>& parameters) = 0;
  void LogEvent(const std::string& name, const std::string& parameter, const std::string& value) {
    LogEvent(name, {AnalyticsParameter{parameter, value}});
  }
  void LogEvent(const std::string& name) { LogEvent(name, std::vector<AnalyticsParameter>{}); }
};

AnalyticsSdk& Analytics();
void SetAnalytics(std::unique_ptr<AnalyticsSdk> sdk);
// The stand-in; `forced` answers every dependency check with that status
// (tests, and $MULTIDROP_ANALYTICS_STATUS for trying the failure path).
std::unique_ptr<AnalyticsSdk> MakeLocalAnalytics();
void ForceLocalDependencyStatus(const DependencyStatus* forced);

}  // namespace md::sdk
