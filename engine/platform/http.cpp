// The HTTP front shared by both transports: form encoding, the requests in
// flight, the outcome of an answer, and the completions handed to and run on
// the main thread.
#include "engine/platform/http.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "engine/core/runtime.h"
#include "engine/platform/http_transport.h"
#include "engine/platform/main_thread.h"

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

HttpResult HttpTransport::Answered(long status) {
  HttpResult result;
  result.responseCode = status;
  if (status == 0) return NoAnswer("the transfer ended without an answer");
  if (status < 200 || status >= 300) {
    result.httpError = true;
    result.error = "HTTP status " + std::to_string(status) +
                   (status >= 300 && status < 400 ? " (a redirect; not followed)" : "");
  }
  return result;
}

HttpResult HttpTransport::NoAnswer(std::string why) {
  HttpResult result;
  result.networkError = true;
  result.error = std::move(why);
  return result;
}

void HttpTransport::Finish(Request& r, const HttpResult& result) {
  {
    std::lock_guard<std::mutex> lock(r.completion->mutex);
    r.completion->result = result;
    r.completion->ready = true;
  }
  r.completion->cv.notify_all();
  // Runs on the main thread, where the owner is also destroyed: a live token
  // means a live owner.
  PostToMainThread([owner = r.owner, token = r.token, c = r.completion] {
    if (!token.expired()) owner->Deliver(*c);
  });
}

HttpClient::HttpClient() : alive_(std::make_shared<int>(0)) {
  HttpTransport::Init();
}

HttpClient::~HttpClient() {
  alive_.reset();
  for (auto& r : requests_) HttpTransport::Abort(*r);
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
  std::unique_ptr<Request> r = HttpTransport::NewRequest();
  r->userAgent = Settings().appName.empty() ? "engine-http" : Settings().appName;
  r->url = url;
  r->body = EncodeForm(fields);
  r->timeout = std::max(0.05, timeoutSeconds);
  r->owner = this;
  r->token = alive_;
  r->completion->done = std::move(done);
  ++inFlight_;
  Request* raw = r.get();
  requests_.push_back(std::move(r));
  HttpTransport::Start(*raw);
}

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
  // left or the time is up. Where the transport cannot wait, the answers
  // that have come are delivered now and the others when they come.
  for (size_t i = 0; i < requests_.size(); ++i) {
    auto c = requests_[i]->completion;
    bool ready;
    {
      std::unique_lock<std::mutex> lock(c->mutex);
      ready = HttpTransport::kCanWait ? c->cv.wait_until(lock, deadline, [&] { return c->ready; })
                                      : c->ready;
    }
    if (!ready) {
      if (HttpTransport::kCanWait) return;
      continue;
    }
    Deliver(*c);
  }
}

}  // namespace md::platform
