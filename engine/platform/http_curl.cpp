#if !defined(__EMSCRIPTEN__)
// The desktop transport of HttpClient: libcurl, one worker thread per post.
// The browser's is in http_web.cpp, the shared front in http.cpp.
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

#include "engine/platform/http_transport.h"

namespace md::platform {

namespace {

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

// A post's worker thread and its libcurl handles.
struct CurlRequest final : HttpTransport::Request {
  CURLM* multi = nullptr;
  std::atomic<bool> abort{false};
  std::thread worker;

  ~CurlRequest() override {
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
    const long timeoutMs = long(timeout * 1000.0);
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
      result = code != CURLE_OK
                   ? HttpTransport::NoAnswer(errbuf[0] ? errbuf : curl_easy_strerror(code))
                   : HttpTransport::Answered(status);
      if (code != CURLE_OK) result.responseCode = status;
    }
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);

    if (!abort.load()) HttpTransport::Finish(*this, result);
    finished = true;
  }
};

}  // namespace

const bool HttpTransport::kCanWait = true;

void HttpTransport::Init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::unique_ptr<HttpTransport::Request> HttpTransport::NewRequest() {
  auto r = std::make_unique<CurlRequest>();
  r->multi = curl_multi_init();
  return r;
}

void HttpTransport::Start(Request& r) {
  auto& curl = static_cast<CurlRequest&>(r);
  curl.worker = std::thread([&curl] { curl.Run(); });
}

void HttpTransport::Abort(Request& r) {
  auto& curl = static_cast<CurlRequest&>(r);
  curl.abort = true;
  if (curl.multi) curl_multi_wakeup(curl.multi);
}

}  // namespace md::platform

#endif  // !defined(__EMSCRIPTEN__)
