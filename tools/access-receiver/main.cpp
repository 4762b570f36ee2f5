// access-receiver: a stand-in for the publisher's access endpoint during
// development. It listens on 127.0.0.1 (port 3000 by default), prints each
// report posted to /client/access as one JSON line with the fields in the
// order they were sent, and answers with a chosen status.
//
//   access-receiver [--port N] [--status CODE] [--hang]
//
// --status 500 answers every report with 500; --hang never answers (to see
// that the game does not wait for it). Stop it with Ctrl-C.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace {

httplib::Server* g_server = nullptr;
std::atomic<bool> g_stopping{false};

void Stop(int) {
  g_stopping = true;
  if (g_server) g_server->stop();
}

// The body in the order it was sent (req.params sorts by key).
nlohmann::ordered_json ParseForm(const std::string& body) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  size_t start = 0;
  while (start <= body.size()) {
    size_t amp = body.find('&', start);
    if (amp == std::string::npos) amp = body.size();
    const std::string pair = body.substr(start, amp - start);
    if (!pair.empty()) {
      const size_t eq = pair.find('=');
      const std::string key = httplib::detail::decode_url(pair.substr(0, eq), true);
      const std::string value =
          eq == std::string::npos ? "" : httplib::detail::decode_url(pair.substr(eq + 1), true);
      out[key] = value;
    }
    start = amp + 1;
  }
  return out;
}

int Usage() {
  std::fprintf(stderr, "usage: access-receiver [--port N] [--status CODE] [--hang]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Set-up.
  int port = 3000;
  int status = 200;
  bool hang = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--port") && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--status") && i + 1 < argc) {
      status = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--hang")) {
      hang = true;
    } else {
      return Usage();
    }
  }
  if (port <= 0 || port > 65535 || status < 100 || status > 599) return Usage();

  httplib::Server server;
  g_server = &server;
  std::signal(SIGINT, Stop);
  std::signal(SIGTERM, Stop);
  int count = 0;
  server.Post("/client/access", [&](const httplib::Request& req, httplib::Response& res) {
    nlohmann::ordered_json line;
    line["n"] = ++count;
    line["content_type"] = req.get_header_value("Content-Type");
    line["fields"] = ParseForm(req.body);
    std::printf("%s\n", line.dump().c_str());
    std::fflush(stdout);
    if (hang) {
      // Hold the request until the server stops.
      while (!g_stopping) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return;
    }
    res.status = status;
    res.set_content(status < 400 ? "ok" : "error", "text/plain");
  });

  // Loop.
  std::fprintf(stderr,
               "access-receiver: listening on http://127.0.0.1:%d/client/access (answering %s)\n",
               port, hang ? "never" : std::to_string(status).c_str());
  if (!server.listen("127.0.0.1", port)) {
    std::fprintf(stderr, "access-receiver: cannot listen on 127.0.0.1:%d (in use?)\n", port);
    return 1;
  }

  // Tear-down.
  std::fprintf(stderr, "access-receiver: stopped after %d reports\n", count);
  return 0;
}
