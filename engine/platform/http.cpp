#include "engine/platform/http.h"

#include <cctype>

namespace md::platform {

namespace {

std::string Escape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

}  // namespace

std::string HttpClient::EncodeForm(const std::vector<FormField>& fields) {
  std::string body;
  for (const auto& f : fields) {
    if (!body.empty()) body.push_back('&');
    body += Escape(f.name);
    body.push_back('=');
    body += Escape(f.value);
  }
  return body;
}

}  // namespace md::platform

#if !defined(__EMSCRIPTEN__)
// The desktop side: libcurl, one worker thread per post. The browser's side
// is in http_web.cpp.
#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "engine/core/runtime.h"
#include "engine/platform/main_thread.h"

namespace md::platform {

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t Discard(char*, size_t size, size_t n, void*) {
  return size * n;
}

// The outcome of a post is the server's status: once the header of its
// final answer ("HTTP/1.1 200 OK", "HTTP/2 500", not an interim 1xx) has
// arrived, the transfer stops there, so a slow or endless body is never
// waited for. The status itself is read from the transfer afterwards. A
// proxy's answer to a tunnel never reaches here
// (CURLOPT_SUPPRESS_CONNECT_HEADERS), so it cannot pass for the server's.
struct HeaderWatch {
  bool finalStatus = false;  // the status line of a final answer has arrived
  bool stopped = false;      // its header ended and the transfer was stopped on purpose
};

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
  HeaderWatch& watch = *static_cast<HeaderWatch*>(user);
  const std::string_view line(data, size * n);
  if (line.rfind("HTTP/", 0) == 0) {
    const size_t sp = line.find(' ');
    const long code = sp == std::string_view::npos
                          ? 0
                          : std::strtol(std::string(line.substr(sp + 1)).c_str(), nullptr, 10);
    watch.finalStatus = code >= 200;
    return size * n;
  }
  if (watch.finalStatus && (line == "\r\n" || line == "\n")) {
    watch.stopped = true;
    return 0;  // enough: ends the transfer
  }
  return size * n;
}

}  // namespace

// Shared by a post's worker and its completion on the main thread, which
// Drain may run before the queued one.
struct HttpClient::Completion {
  std::mutex mutex;
  std::condition_variable cv;
  bool ready = false;
  bool delivered = false;  // main thread only
  HttpResult result;
  std::function<void(const HttpResult&)> done;
};

struct HttpClient::Request {
  std::string url;
  std::string body;
  std::string userAgent;
  double timeout = 10;
  HttpClient* owner = nullptr;
  std::weak_ptr<int> token;  // expires with the owner
  std::shared_ptr<Completion> completion = std::make_shared<Completion>();
  CURLM* multi = nullptr;
  std::atomic<bool> abort{false};
  std::atomic<bool> finished{false};
  std::thread worker;

  ~Request() {
    if (worker.joinable()) worker.join();
    if (multi) curl_multi_cleanup(multi);
  }

  void Run() {
    HttpResult result;
    char errbuf[CURL_ERROR_SIZE] = {};
    CURL* easy = curl_easy_init();
    curl_slist* headers =
        curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    // The body goes at once; no wait for a "100 Continue".
    headers = curl_slist_append(headers, "Expect:");
    const long timeoutMs = long(std::max(0.05, timeout) * 1000.0);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // One post per connection: nothing lingers open after the answer.
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is an answer, never followed: the form goes to `url` only.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
    HeaderWatch watch;
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &watch);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str());
    curl_multi_add_handle(multi, easy);

    int running = 1;
    CURLcode code = CURLE_OK;
    while (!abort.load()) {
      if (curl_multi_perform(multi, &running) != CURLM_OK) {
        code = CURLE_FAILED_INIT;
        break;
      }
      if (!running) {
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
          if (m->msg == CURLMSG_DONE) code = m->data.result;
        }
        break;
      }
      // Woken early by curl_multi_wakeup when the client goes away.
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    if (!abort.load()) {
      // The final answer's status (the server's, never a proxy's).
      long status = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
      // Stopped on purpose at the end of the answer's header: that is the answer.
      if (watch.stopped && code == CURLE_WRITE_ERROR) code = CURLE_OK;
      result.responseCode = status;
      if (code != CURLE_OK) {
        result.networkError = true;
        result.error = errbuf[0] ? errbuf : curl_easy_strerror(code);
      } else if (status == 0) {
        result.networkError = true;
        result.error = "the transfer ended without an answer";
      } else if (status < 200 || status >= 300) {
        result.httpError = true;
        result.error = "HTTP status " + std::to_string(status) +
                       (status >= 300 && status < 400 ? " (a redirect; not followed)" : "");
      }
    }
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);

    if (!abort.load()) {
      {
        std::lock_guard<std::mutex> lock(completion->mutex);
        completion->result = result;
        completion->ready = true;
      }
      completion->cv.notify_all();
      // Runs on the main thread, where the owner is also destroyed: a live
      // token means a live owner.
      PostToMainThread([owner = owner, token = token, c = completion] {
        if (!token.expired()) owner->Deliver(*c);
      });
    }
    finished = true;
  }
};

HttpClient::HttpClient() : alive_(std::make_shared<int>(0)) {
  GlobalInit();
}

HttpClient::~HttpClient() {
  alive_.reset();
  for (auto& r : requests_) {
    r->abort = true;
    if (r->multi) curl_multi_wakeup(r->multi);
  }
  Reap(true);
}

void HttpClient::Reap(bool all) {
  requests_.erase(std::remove_if(requests_.begin(), requests_.end(),
                                 [all](const std::unique_ptr<Request>& r) {
                                   return all || r->finished.load();
                                 }),
                  requests_.end());
}

void HttpClient::PostForm(const std::string& url, const std::vector<FormField>& fields,
                          double timeoutSeconds, std::function<void(const HttpResult&)> done) {
  BindMainThread();
  Reap(false);
  auto r = std::make_unique<Request>();
  r->userAgent = Settings().appName.empty() ? "engine-http" : Settings().appName;
  r->url = url;
  r->body = EncodeForm(fields);
  r->timeout = timeoutSeconds;
  r->owner = this;
  r->token = alive_;
  r->completion->done = std::move(done);
  r->multi = curl_multi_init();
  ++inFlight_;
  Request* raw = r.get();
  requests_.push_back(std::move(r));
  raw->worker = std::thread([raw] { raw->Run(); });
}

}  // namespace md::platform

namespace md::platform {

void HttpClient::Deliver(Completion& c) {
  if (c.delivered) return;
  c.delivered = true;
  --inFlight_;
  if (c.done) c.done(c.result);
}

void HttpClient::Drain(double maxSeconds) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, maxSeconds));
  // A completion may start another post (a retry): go round until none is
  // left or the time is up.
  for (size_t i = 0; i < requests_.size(); ++i) {
    auto c = requests_[i]->completion;
    {
      std::unique_lock<std::mutex> lock(c->mutex);
      if (!c->cv.wait_until(lock, deadline, [&] { return c->ready; })) return;
    }
    Deliver(*c);
  }
}

}  // namespace md::platform

#endif  // !defined(__EMSCRIPTEN__)
