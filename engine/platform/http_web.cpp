// The browser's side of HttpClient: the browser's fetch() instead of libcurl
// and worker threads. The browser runs the request and calls back on the
// main thread between frames; the completion is then queued like the
// desktop's, so it runs at the start of a later frame. A page may only post
// to its own origin (or to servers that allow it), which is where the page's
// settings point the reports. Redirects are not followed (redirect:
// "manual"): the browser would otherwise send the form on to wherever the
// answer points.
#if defined(__EMSCRIPTEN__)
#include <emscripten.h>

#include <algorithm>
#include <functional>
#include <unordered_map>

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
  int id = 0;
  std::string url;
  std::string body;
  HttpClient* owner = nullptr;
  std::weak_ptr<int> token;  // expires with the owner
  std::shared_ptr<Completion> completion = std::make_shared<Completion>();
};

namespace {

// How fetch() ended (see md_http_post).
enum AnswerKind { kAnswered = 0, kNoAnswer = 1, kRedirected = 2 };

// What takes the answer of each fetch that may still answer, by request id;
// an answer for one that is gone (its client was destroyed and aborted it)
// is ignored.
std::unordered_map<int, std::function<void(long, int)>>& Live() {
  static auto* live = new std::unordered_map<int, std::function<void(long, int)>>;
  return *live;
}
int g_nextId = 1;

HttpResult ResultOf(long status, int kind) {
  HttpResult result;
  result.responseCode = status;
  if (kind == kRedirected) {
    result.httpError = true;
    result.error = "a redirect (not followed)";
  } else if (kind == kNoAnswer || status == 0) {
    result.networkError = true;
    result.error = "no answer (refused, unreachable, blocked or timed out)";
  } else if (status < 200 || status >= 300) {
    result.httpError = true;
    result.error = "HTTP status " + std::to_string(status);
  }
  return result;
}

}  // namespace

}  // namespace md::platform

// clang-format off
EM_JS(void, md_http_post, (int id, const char* url, const char* body, double timeoutMs), {
  const http = Module.mdHttp || (Module.mdHttp = {});
  const controller = new AbortController();
  const finish = (status, kind) => {
    const entry = http[id];
    if (!entry) return;  // aborted by its client
    clearTimeout(entry.timer);
    delete http[id];
    Module["_md_http_answered"](id, status, kind);
  };
  http[id] = {controller : controller, timer : setTimeout(() => controller.abort(), timeoutMs)};
  fetch(UTF8ToString(url), {
    method : "POST",
    headers : {"Content-Type" : "application/x-www-form-urlencoded"},
    body : UTF8ToString(body),
    redirect : "manual",
    cache : "no-store",
    signal : controller.signal
  }).then(r => {
    // A redirect is opaque here: its status is not shown to the page.
    finish(r.type === "opaqueredirect" ? 0 : r.status, r.type === "opaqueredirect" ? 2 : 0);
    // The body is not read: the status is the answer.
    controller.abort();
  }, () => finish(0, 1));
});

EM_JS(void, md_http_abort, (int id), {
  const http = Module.mdHttp || {};
  const entry = http[id];
  if (!entry) return;
  clearTimeout(entry.timer);
  delete http[id];
  entry.controller.abort();
});
// clang-format on

extern "C" EMSCRIPTEN_KEEPALIVE void md_http_answered(int id, int status, int kind) {
  auto& live = md::platform::Live();
  auto it = live.find(id);
  if (it == live.end()) return;
  const std::function<void(long, int)> answer = std::move(it->second);
  live.erase(it);
  answer(long(status), kind);
}

namespace md::platform {

HttpClient::HttpClient() : alive_(std::make_shared<int>(0)) {}

HttpClient::~HttpClient() {
  alive_.reset();
  for (auto& r : requests_) {
    if (Live().erase(r->id)) md_http_abort(r->id);  // aborts a fetch in flight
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
  r->id = g_nextId++;
  r->url = url;
  r->body = EncodeForm(fields);
  r->owner = this;
  r->token = alive_;
  r->completion->done = std::move(done);
  ++inFlight_;
  Request* raw = r.get();
  requests_.push_back(std::move(r));
  Live()[raw->id] = [raw](long status, int kind) {
    raw->completion->result = ResultOf(status, kind);
    raw->completion->ready = true;
    PostToMainThread([owner = raw->owner, token = raw->token, c = raw->completion] {
      if (!token.expired()) owner->Deliver(*c);
    });
  };
  md_http_post(raw->id, raw->url.c_str(), raw->body.c_str(),
               std::max(0.05, timeoutSeconds) * 1000.0);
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
