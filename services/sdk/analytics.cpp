/*
 * Appends analytics events to a local JSON-lines file and holds the SDK instance reached through
 * Analytics(). An event is built as an ordered JSON object, stamped with UTC time and the current
 * user id, and passed to Append, which keeps the file open between events. The dependency check
 * probes the same path on a worker and can be overridden by a forced status or an environment
 * variable. The globals carry no lock, so calls belong on one thread.
 */
#include "services/sdk/analytics.h"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/core/file_read.h"
#include "engine/core/runtime.h"
#include "engine/platform/main_thread.h"
#include "engine/platform/wall_clock.h"

namespace md::sdk {

namespace fs = std::filesystem;

namespace {

struct StatusName {
  DependencyStatus status;
  const char* name;
};
// Serves both name lookup and parsing. A new enum value needs a row here, or its name falls back
// to "UnavailableOther" and it cannot be parsed.
constexpr StatusName kStatusNames[] = {
    {DependencyStatus::kAvailable, "Available"},
    {DependencyStatus::kUnavailableDisabled, "UnavailableDisabled"},
    {DependencyStatus::kUnavailableInvalid, "UnavailableInvalid"},
    {DependencyStatus::kUnavailableMissing, "UnavailableMissing"},
    {DependencyStatus::kUnavailablePermission, "UnavailablePermission"},
    {DependencyStatus::kUnavailableUpdaterequired, "UnavailableUpdaterequired"},
    {DependencyStatus::kUnavailableUpdating, "UnavailableUpdating"},
    {DependencyStatus::kUnavailableOther, "UnavailableOther"},
};

std::unique_ptr<AnalyticsSdk> g_sdk;
std::optional<DependencyStatus> g_forced;

fs::path DataDir() {
  return Settings().dataDir.empty() ? fs::current_path() : Settings().dataDir;
}

std::string IsoTime(platform::WallTime t) {
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count();
  const std::time_t s = std::time_t(platform::UnixSeconds(t));
  std::tm utc{};
  gmtime_r(&s, &utc);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &utc);
  char out[48];
  // strftime has no field for fractions, so they are added here. The double modulo keeps them in 0
  // to 999 before 1970 too: -1 ms gives 999, and 1234567 ms gives 567.
  std::snprintf(out, sizeof out, "%s.%03dZ", buf, int(((ms % 1000) + 1000) % 1000));
  return out;
}

class LocalAnalytics final : public AnalyticsSdk {
 public:
  ~LocalAnalytics() override {
    if (file_) std::fclose(file_);
  }
  const char* ShortName() const override { return "Analytics"; }

  void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) override {
    const fs::path file = DataDir() / "analytics.jsonl";
    // A status set through ForceLocalDependencyStatus wins. The environment is consulted only
    // without one, and an empty or unknown value there counts as unset.
    std::optional<DependencyStatus> forced = g_forced;
    if (!forced) {
      if (const char* env = std::getenv("MULTIDROP_ANALYTICS_STATUS"); env && *env) {
        DependencyStatus s;
        if (ParseDependencyStatus(env, s)) {
          forced = s;
        } else {
          spdlog::warn(
              "analytics: $MULTIDROP_ANALYTICS_STATUS='{}' is not a dependency status; ignored",
              env);
        }
      }
    }
    // The continuation holds a weak token instead of `this`: if this object is destroyed before
    // the check ends, `done` is not called at all. The status is shared because both lambdas
    // outlive this function.
    std::weak_ptr<int> token = alive_;
    auto status = std::make_shared<DependencyStatus>(DependencyStatus::kAvailable);
    platform::RunAside(
        [file, forced, status] {
          if (forced) {
            *status = *forced;
            return;
          }
          std::error_code ec;
          fs::create_directories(file.parent_path(), ec);
          // Append mode creates a missing file but leaves earlier events intact.
          FILE* f = NotARegularFile(file).empty() ? std::fopen(file.c_str(), "a") : nullptr;
          if (f) {
            std::fclose(f);
          } else {
            *status = DependencyStatus::kUnavailablePermission;
          }
        },
        [token, done = std::move(done), status] {
          if (!token.expired()) done(*status);
        });
  }

  void SetUserId(const std::string& id) override { userId_ = id; }

  void LogEvent(const std::string& name,
                const std::vector<AnalyticsParameter>& parameters) override {
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
    // A parameter name given twice keeps its first position and takes the last value.
    for (const auto& p : parameters) {
      if (const auto* s = std::get_if<std::string>(&p.value)) {
        params[p.name] = *s;
      } else {
        params[p.name] = std::get<double>(p.value);
      }
    }
    nlohmann::ordered_json line;
    line["time"] = IsoTime(platform::WallNow());
    if (!userId_.empty()) line["user_id"] = userId_;
    line["name"] = name;
    line["params"] = std::move(params);
    Append(line.dump() + "\n");
  }

 private:
  void Append(const std::string& text) {
    const fs::path path = DataDir() / "analytics.jsonl";
    // After a failed open file_ is null, so the next event tries again. A changed data directory
    // closes the old file and opens one in the new place.
    if (!file_ || path != path_) {
      if (file_) std::fclose(file_);
      path_ = path;
      // A FIFO or a device there would hold the frame, or swallow the events.
      const std::string what = NotARegularFile(path);
      file_ = what.empty() ? std::fopen(path.c_str(), "a") : nullptr;
      if (!file_) {
        // reported_ is not reset, and the write error below uses it too, so one message is logged
        // per object however many events are lost.
        if (!reported_)
          spdlog::error("analytics: cannot append to {}{}; events are not kept", path.string(),
                        what.empty() ? "" : " (it " + what + ")");
        reported_ = true;
        return;
      }
    }
    // One write per line, flushed at once: a crash never leaves half an event.
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0) {
      if (!reported_)
        spdlog::error("analytics: writing {} failed; events may be missing", path.string());
      reported_ = true;
    }
  }

  std::string userId_;
  fs::path path_;
  FILE* file_ = nullptr;
  bool reported_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace

const char* DependencyStatusName(DependencyStatus s) {
  for (const auto& n : kStatusNames) {
    if (n.status == s) return n.name;
  }
  return "UnavailableOther";
}

// The match is exact, including case; `out` is left untouched when the name is unknown.
bool ParseDependencyStatus(const std::string& name, DependencyStatus& out) {
  for (const auto& n : kStatusNames) {
    if (name == n.name) {
      out = n.status;
      return true;
    }
  }
  return false;
}

std::unique_ptr<AnalyticsSdk> MakeLocalAnalytics() {
  return std::make_unique<LocalAnalytics>();
}

AnalyticsSdk& Analytics() {
  if (!g_sdk) g_sdk = MakeLocalAnalytics();
  return *g_sdk;
}

// Destroys the previous SDK, so references obtained from Analytics() before this call dangle.
// After a null, the next Analytics() call creates the local one again.
void SetAnalytics(std::unique_ptr<AnalyticsSdk> sdk) {
  g_sdk = std::move(sdk);
}

// Copies the value, so the pointer need not outlive the call; null lifts the override.
void ForceLocalDependencyStatus(const DependencyStatus* forced) {
  if (forced) {
    g_forced = *forced;
  } else {
    g_forced.reset();
  }
}

}  // namespace md::sdk
