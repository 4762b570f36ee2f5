#pragma once
// What the HTTP front (http.cpp) and its transports share: a post's request
// and completion, and the few operations a transport provides. The front
// makes each request, keeps it until its transfer has ended, hands the
// completion to the main thread and delivers it; the transport (libcurl on
// the desktop, fetch in the browser) only carries the post and reports the
// outcome through HttpTransport::Finish.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/platform/http.h"

namespace md::platform {

// Shared by a post's transfer and its completion on the main thread, which
// Drain may run before the queued one.
struct HttpClient::Completion {
  std::mutex mutex;
  std::condition_variable cv;
  bool ready = false;
  bool delivered = false;  // main thread only
  HttpResult result;
  std::function<void(const HttpResult&)> done;
};

// One post. A transport derives its own state from it.
struct HttpClient::Request {
  virtual ~Request() = default;
  std::string url;
  std::string body;
  std::string userAgent;
  double timeout = 10;
  HttpClient* owner = nullptr;
  std::weak_ptr<int> token;  // expires with the owner
  std::shared_ptr<Completion> completion = std::make_shared<Completion>();
  // The transfer is over (answered, failed or aborted); the request may go.
  std::atomic<bool> finished{false};
};

struct HttpTransport {
  using Request = HttpClient::Request;
  using Completion = HttpClient::Completion;

  // --- Provided by the transport -------------------------------------------
  // Whether Drain may block waiting for an answer (a page cannot).
  static const bool kCanWait;
  // Once per client, before its first post.
  static void Init();
  static std::unique_ptr<Request> NewRequest();
  // Starts the transfer of a filled request; it ends with Finish (unless
  // aborted) and then sets `finished`.
  static void Start(Request& r);
  // The client goes: the transfer stops soon and Finish is not called.
  static void Abort(Request& r);

  // --- Provided by the front -----------------------------------------------
  // Records the outcome and queues the completion for the main thread. Any
  // thread.
  static void Finish(Request& r, const HttpResult& result);
  // The outcome of an answer with this status: only 2xx succeeds; a 3xx is
  // a redirect that was not followed.
  static HttpResult Answered(long status);
  // No answer came, for the reason `why`.
  static HttpResult NoAnswer(std::string why);
};

}  // namespace md::platform
