// The browser's side of HttpClient: the browser's fetch (emscripten's Fetch
// API) instead of libcurl and worker threads. The browser runs the request
// and calls back on the main thread between frames; the completion is then
// queued like the desktop's, so it runs at the start of a later frame. A page
// may only post to its own origin (or to servers that allow it), which is
// where the page's settings point the reports.
#if defined(__EMSCRIPTEN__)
#include <emscripten/fetch.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "engine/platform/http.h"
#include "engine/platform/main_thread.h"

namespace md::platform {

struct HttpClient::Completion {
  bool ready = false;
  bool delivered = false;
  HttpResult result;
  std::function<void(const HttpResult&)> done;
};

struct HttpClient::Request {
  std::string url;
  std::string body;
  HttpClient* owner = nullptr;
  std::weak_ptr<int> token;  // expires with the owner
  std::shared_ptr<Completion> completion = std::make_shared<Completion>();
  emscripten_fetch_t* fetch = nullptr;
};

namespace {

// Requests whose fetch may still call back; a callback for one that is gone
// (its client was destroyed and aborted it) is ignored.
std::unordered_set<void*>& Live() {
  static auto* live = new std::unordered_set<void*>;
  return *live;
}

const char* kHeaders[] = {"Content-Type", "application/x-www-form-urlencoded", nullptr};

}  // namespace

HttpClient::HttpClient() : alive_(std::make_shared<int>(0)) {}

HttpClient::~HttpClient() {
  alive_.reset();
  for (auto& r : requests_) {
    Live().erase(r.get());
    if (r->fetch) emscripten_fetch_close(r->fetch);  // aborts a fetch in flight
    r->fetch = nullptr;
  }
  requests_.clear();
}

void HttpClient::Reap(bool all) {
  requests_.erase(std::remove_if(requests_.begin(), requests_.end(),
                                 [all](const std::unique_ptr<Request>& r) {
                                   return all || r->completion->ready;
                                 }),
                  requests_.end());
}

void HttpClient::PostForm(const std::string& url, const std::vector<FormField>& fields,
                          double timeoutSeconds, std::function<void(const HttpResult&)> done) {
  BindMainThread();
  Reap(false);
  auto r = std::make_unique<Request>();
  r->url = url;
  r->body = EncodeForm(fields);
  r->owner = this;
  r->token = alive_;
  r->completion->done = std::move(done);
  ++inFlight_;
  Request* raw = r.get();
  requests_.push_back(std::move(r));
  Live().insert(raw);

  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strcpy(attr.requestMethod, "POST");
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.requestHeaders = kHeaders;
  attr.requestData = raw->body.data();
  attr.requestDataSize = raw->body.size();
  attr.timeoutMSecs = static_cast<unsigned long>(std::max(0.05, timeoutSeconds) * 1000.0);
  attr.userData = raw;
  // Both outcomes: the browser calls onsuccess for 2xx answers, onerror for
  // other statuses, for no answer (status 0) and for a time-out.
  auto finished = [](emscripten_fetch_t* f) {
    auto* req = static_cast<Request*>(f->userData);
    if (!Live().count(req)) return;
    Live().erase(req);
    HttpResult result;
    result.responseCode = long(f->status);
    if (f->status == 0) {
      result.networkError = true;
      result.error = "no answer (refused, unreachable, blocked or timed out)";
    } else if (f->status >= 400) {
      result.httpError = true;
      result.error = "HTTP status " + std::to_string(f->status);
    }
    emscripten_fetch_close(f);
    req->fetch = nullptr;
    req->completion->result = result;
    req->completion->ready = true;
    PostToMainThread([owner = req->owner, token = req->token, c = req->completion] {
      if (!token.expired()) owner->Deliver(*c);
    });
  };
  attr.onsuccess = finished;
  attr.onerror = finished;
  emscripten_fetch_t* f = emscripten_fetch(&attr, raw->url.c_str());
  if (!raw->completion->ready) raw->fetch = f;  // else it failed at once and is closed
}

void HttpClient::Deliver(Completion& c) {
  if (c.delivered) return;
  c.delivered = true;
  --inFlight_;
  if (c.done) c.done(c.result);
}

void HttpClient::Drain(double) {
  // A page cannot wait for the network: the answers that have come are
  // delivered now, the others when they come (or never, once the page goes).
  for (size_t i = 0; i < requests_.size(); ++i) {
    auto c = requests_[i]->completion;
    if (c->ready) Deliver(*c);
  }
}

}  // namespace md::platform

#endif  // defined(__EMSCRIPTEN__)
