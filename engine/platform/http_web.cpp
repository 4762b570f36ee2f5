// The browser's transport of HttpClient (the shared front is http.cpp): the
// browser's fetch() instead of libcurl and worker threads. The browser runs the request and calls
// back on the main thread between frames; the completion is then queued like the desktop's, so it
// runs at the start of a later frame. A page may only post to its own origin (or to servers that
// allow it), which is where the page's settings point the reports. Redirects are not followed
// (redirect: "manual"): the browser would otherwise send the form on to wherever the answer points.
#if defined(__EMSCRIPTEN__)
#include <emscripten.h>

#include <functional>
#include <unordered_map>

#include "engine/platform/http_transport.h"

namespace md::platform {

namespace {

// A post's fetch, known to the page by its id.
struct FetchRequest final : HttpTransport::Request {
  int id = 0;
};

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
  if (kind == kRedirected) {
    HttpResult result;
    result.httpError = true;
    result.error = "a redirect (not followed)";
    return result;
  }
  if (kind == kNoAnswer || status == 0)
    return HttpTransport::NoAnswer("no answer (refused, unreachable, blocked or timed out)");
  return HttpTransport::Answered(status);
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

const bool HttpTransport::kCanWait = false;

void HttpTransport::Init() {}

std::unique_ptr<HttpTransport::Request> HttpTransport::NewRequest() {
  auto r = std::make_unique<FetchRequest>();
  r->id = g_nextId++;
  return r;
}

void HttpTransport::Start(Request& r) {
  auto& fetch = static_cast<FetchRequest&>(r);
  Live()[fetch.id] = [&fetch](long status, int kind) {
    HttpTransport::Finish(fetch, ResultOf(status, kind));
    fetch.finished = true;
  };
  md_http_post(fetch.id, fetch.url.c_str(), fetch.body.c_str(), fetch.timeout * 1000.0);
}

void HttpTransport::Abort(Request& r) {
  const int id = static_cast<FetchRequest&>(r).id;
  if (Live().erase(id)) md_http_abort(id);  // aborts a fetch in flight
}

}  // namespace md::platform

#endif  // defined(__EMSCRIPTEN__)
