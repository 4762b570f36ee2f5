#pragma once
// Shared pieces of the services tests: a fresh data directory and preference
// store per test, captured log lines, a moved wall clock, frames run until a
// condition holds (bounded), and a real HTTP server on 127.0.0.1 that records
// each form it receives in the order its fields were sent.
#include <gtest/gtest.h>
#include <httplib.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/platform/device.h"
#include "engine/platform/wall_clock.h"
#include "engine/prefs/prefs.h"
#include "support/engine_fixture.h"

namespace md::test {

using Form = std::vector<std::pair<std::string, std::string>>;

// A form body in the order it was sent.
inline Form ParseFormBody(const std::string& body) {
  Form out;
  size_t start = 0;
  while (start < body.size()) {
    size_t amp = body.find('&', start);
    if (amp == std::string::npos) amp = body.size();
    const std::string pair = body.substr(start, amp - start);
    const size_t eq = pair.find('=');
    out.emplace_back(
        httplib::detail::decode_url(pair.substr(0, eq), true),
        eq == std::string::npos ? "" : httplib::detail::decode_url(pair.substr(eq + 1), true));
    start = amp + 1;
  }
  return out;
}

inline const std::string* FormValue(const Form& f, const std::string& name) {
  for (auto& [k, v] : f) {
    if (k == name) return &v;
  }
  return nullptr;
}

// A receiver on 127.0.0.1 at an ephemeral port. `statuses` answers the
// attempts in turn (the last one repeats); `location`, when set, goes with
// each answer (a redirect's target); `hang` holds every request until
// Release() or the server stops; `endlessBody` sends the status at once and
// then a body that trickles on until Release() or the server stops.
class FormServer {
 public:
  std::vector<int> statuses = {200};
  std::string location;
  std::atomic<bool> hang{false};
  std::atomic<bool> endlessBody{false};

  FormServer() {
    server_.Post("/client/access", [this](const httplib::Request& req, httplib::Response& res) {
      int status;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        bodies_.push_back(req.body);
        contentTypes_.push_back(req.get_header_value("Content-Type"));
        const size_t i = std::min(bodies_.size() - 1, statuses.size() - 1);
        status = statuses[i];
      }
      while (hang && !released_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      res.status = status;
      if (!location.empty()) res.set_header("Location", location);
      if (endlessBody) {
        res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
          if (released_) {
            sink.done();
            return true;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          return sink.write("x", 1);
        });
        return;
      }
      res.set_content("x", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Bounded wait for the listening loop to start.
    for (int i = 0; i < 2000 && !server_.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FormServer() {
    released_ = true;
    server_.stop();
    thread_.join();
  }
  void Release() { released_ = true; }
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/client/access"; }
  int requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return int(bodies_.size());
  }
  Form form(size_t i) {
    std::lock_guard<std::mutex> lock(mutex_);
    return ParseFormBody(bodies_.at(i));
  }
  std::string contentType(size_t i) {
    std::lock_guard<std::mutex> lock(mutex_);
    return contentTypes_.at(i);
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> bodies_;
  std::vector<std::string> contentTypes_;
  std::atomic<bool> released_{false};
};

// Keeps the log lines written while it lives.
class LogCapture {
 public:
  LogCapture() {
    sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(out_);
    sink_->set_pattern("%v");
    spdlog::default_logger()->sinks().push_back(sink_);
  }
  ~LogCapture() {
    auto& sinks = spdlog::default_logger()->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(out_.str());
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  int count(const std::string& exact) const {
    int n = 0;
    for (auto& l : lines()) n += l == exact;
    return n;
  }
  int countPrefix(const std::string& prefix) const {
    int n = 0;
    for (auto& l : lines()) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  bool contains(const std::string& part) const {
    return out_.str().find(part) != std::string::npos;
  }

 private:
  std::ostringstream out_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// A fresh data directory and store, the repository's config/, the wall
// clock under the test's control.
class ServicesTest : public EngineTest {
 protected:
  std::filesystem::path dir;
  PreferenceStore prefs;
  platform::WallTime wallNow =
      platform::WallTime(std::chrono::seconds(1798000000));  // 2026-12-23 04:26:40 UTC
  std::optional<ScopedEnv> noReceiver;

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    // The process id keeps runs of the same test (other checkouts on this
    // machine) out of each other's folders.
    dir = std::filesystem::temp_directory_path() /
          ("md_services_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Settings().dataDir = dir;
    Settings().assetRoot = MD_SOURCE_DIR;
    Settings().headless = true;
    // The program's variable prefix, as the game sets it at start.
    Settings().envPrefix = "MULTIDROP_";
    prefs.Open(dir);
    PreferenceStore::SetCurrent(&prefs);
    platform::SetWallClock([this] { return wallNow; });
    platform::ReloadPlatform();
    // Whatever starts the access report posts to a closed port unless a
    // test gives it a receiver.
    noReceiver.emplace("MULTIDROP_ACCESS_URL", "http://127.0.0.1:9/client/access");
  }
  void TearDown() override {
    noReceiver.reset();
    platform::SetWallClock(nullptr);
    PreferenceStore::SetCurrent(nullptr);
    std::filesystem::remove_all(dir);
  }

  // Replaces the scene with an empty one: every component's OnDestroy runs.
  void ClearScene() {
    std::string err;
    engine.LoadSceneFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "empty.json",
                             &err);
  }

  // Runs frames of 1/60 s until `done` holds; gives up after `maxFrames`.
  // Work the game sets aside for a worker lands on the frame after it
  // starts, so what this waits for happens at the same game time on any
  // machine.
  template <class Pred>
  bool FramesUntil(Pred done, int maxFrames = 6000) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }

  // Runs frames until `done` holds, for what waits on another party (a post
  // to the local server and its answer): between frames the other side gets
  // a moment of wall time. Only a hang (two minutes) gives up.
  template <class Pred>
  bool FramesUntilAnswered(Pred done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done()) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      Frame();
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
  }
};

}  // namespace md::test
