#pragma once
// HTTP posts of URL-encoded forms. Each post runs with a time limit, on a
// worker thread of its own (desktop, libcurl: http_curl.cpp) or in the
// browser's fetch (http_web.cpp); its completion is handed to the main
// thread (see main_thread.h), so a slow or silent server never holds up a
// frame. The front (http.cpp) is shared: the requests, their outcomes and
// the completions; a transport only carries the post.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace md::platform {

struct FormField {
  std::string name;
  std::string value;
};

// A post succeeded only when the server itself answered with a 2xx status.
// Redirects are never followed (the form must not reach another host): a
// 3xx is an answer that did not take the form, as is a 4xx or 5xx. Through
// a proxy, the proxy's own answers (its "200 Connection established" to a
// tunnel) are not the server's: only the final answer counts.
struct HttpResult {
  long responseCode = 0;      // the server's HTTP status; 0 when no answer arrived
  bool networkError = false;  // no answer: refused, unreachable, timed out, TLS or proxy failure
  bool httpError = false;     // an answer whose status is not 2xx (redirects included)
  std::string error;          // what went wrong, for a log line (never the form or the address)
  bool ok() const { return !networkError && !httpError; }
};

class HttpClient {
 public:
  HttpClient();
  // Aborts the posts still in flight; their completions never run.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Posts `fields` in their order as application/x-www-form-urlencoded to
  // `url` (http or https; TLS peers are always verified; the system's proxy
  // settings apply). `done` runs on the main thread. Call on the main thread.
  void PostForm(const std::string& url, const std::vector<FormField>& fields, double timeoutSeconds,
                std::function<void(const HttpResult&)> done);
  // Posts whose completion has not run yet.
  int inFlight() const { return inFlight_; }
  // Waits up to `maxSeconds` of wall time for the posts in flight and runs
  // their completions here, on the calling main thread (for shutdown, when
  // the main-thread queue no longer runs).
  void Drain(double maxSeconds);

  // "a=1&b=x%20y": each name and value percent-encoded, in order.
  static std::string EncodeForm(const std::vector<FormField>& fields);

 private:
  friend struct HttpTransport;
  struct Request;
  struct Completion;
  void Reap(bool all);
  void Deliver(Completion& completion);
  std::vector<std::unique_ptr<Request>> requests_;
  std::shared_ptr<int> alive_;
  int inFlight_ = 0;
};

}  // namespace md::platform
