#pragma once
// A web proxy on 127.0.0.1 for the client tests, on plain sockets. A plain
// request ("POST http://host:port/path") is forwarded to host:port on
// 127.0.0.1 and the answer relayed back. A tunnel request ("CONNECT
// host:443") is answered as `tunnel` says: refused with a status, or
// "200 Connection established" and then closed, or followed by a bare
// HTTP answer in place of the server's TLS. The client is pointed at it
// through the usual proxy variables (see Use()).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace md::test {

class TestProxy {
 public:
  enum class Tunnel {
    kRefuse,                   // "407 Proxy Authentication Required"
    kEstablishAndClose,        // "200 Connection established", then the connection closes
    kEstablishThenPlainError,  // 200, then "HTTP/1.1 500" where the server's TLS should be
  };
  Tunnel tunnel = Tunnel::kEstablishAndClose;

  TestProxy() {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_, 16);
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Loop(); });
  }
  ~TestProxy() {
    stop_ = true;
    thread_.join();
    for (auto& t : workers_) t.join();
    ::close(listen_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The request lines received ("CONNECT example.invalid:443 HTTP/1.1", ...).
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  static bool SendAll(int fd, const std::string& s) {
    size_t sent = 0;
    while (sent < s.size()) {
      const ssize_t n = ::send(fd, s.data() + sent, s.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += size_t(n);
    }
    return true;
  }
  // Bytes from fd until the end of a request's header, or "" on close or a
  // stop; waits in short polls so the destructor is never held up.
  std::string ReadHead(int fd, std::string& rest) {
    std::string buf;
    while (!stop_) {
      const size_t end = buf.find("\r\n\r\n");
      if (end != std::string::npos) {
        rest = buf.substr(end + 4);
        return buf.substr(0, end + 4);
      }
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return "";
      buf.append(chunk, size_t(n));
    }
    return "";
  }
  // Copies both ways until either side closes.
  void Relay(int a, int b) {
    pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    char chunk[4096];
    while (!stop_) {
      if (::poll(p, 2, 20) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = ::recv(p[i].fd, chunk, sizeof chunk, 0);
        if (n <= 0 || !SendAll(p[1 - i].fd, std::string(chunk, size_t(n)))) return;
      }
    }
  }
  void Serve(int fd) {
    std::string rest;
    const std::string head = ReadHead(fd, rest);
    const std::string line = head.substr(0, head.find("\r\n"));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!line.empty()) requests_.push_back(line);
    }
    if (line.rfind("CONNECT ", 0) == 0) {
      switch (tunnel) {
        case Tunnel::kRefuse:
          SendAll(fd, "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n");
          break;
        case Tunnel::kEstablishAndClose:
          SendAll(fd, "HTTP/1.1 200 Connection established\r\n\r\n");
          break;
        case Tunnel::kEstablishThenPlainError:
          SendAll(fd, "HTTP/1.1 200 Connection established\r\n\r\n");
          SendAll(fd, "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
          break;
      }
      ::close(fd);
      return;
    }
    // "POST http://127.0.0.1:PORT/path HTTP/1.1": to the server, in origin form.
    const size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    const std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string prefix = "http://127.0.0.1:";
    if (target.rfind(prefix, 0) != 0) {
      SendAll(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
      ::close(fd);
      return;
    }
    const size_t slash = target.find('/', prefix.size());
    const int port = std::atoi(target.substr(prefix.size(), slash - prefix.size()).c_str());
    const std::string path = slash == std::string::npos ? "/" : target.substr(slash);
    const int up = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (::connect(up, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      SendAll(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    } else if (SendAll(up, line.substr(0, sp1 + 1) + path + line.substr(sp2) +
                               head.substr(line.size()) + rest)) {
      Relay(fd, up);
    }
    ::close(up);
    ::close(fd);
  }
  void Loop() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      workers_.emplace_back([this, fd] { Serve(fd); });
    }
  }

  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<std::thread> workers_;  // joined at the end (one per connection)
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

// Points libcurl's proxy variables at `proxy` for the life of the object;
// nothing is exempt from it (no_proxy is cleared).
class ScopedProxyEnv {
 public:
  explicit ScopedProxyEnv(const std::string& proxy) {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"}) {
      const char* old = std::getenv(name);
      saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
      const std::string n(name);
      const bool exempt = n == "no_proxy" || n == "NO_PROXY";
      const bool all = n == "all_proxy" || n == "ALL_PROXY";
      if (exempt || all) {
        ::unsetenv(name);
      } else {
        ::setenv(name, proxy.c_str(), 1);
      }
    }
  }
  ~ScopedProxyEnv() {
    for (auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

}  // namespace md::test
