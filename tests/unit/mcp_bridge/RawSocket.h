#pragma once
// A bare TCP client for the loopback host: sends bytes exactly as given and reads whatever
// comes back until the host closes, every step bounded.
#include <chrono>
#include <optional>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bridge_test {

class RawSocket {
 public:
  explicit RawSocket(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawSocket() { close(); }
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;

  bool connected() const { return connected_; }
  int fd() const { return fd_; }

  bool send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  }
  void finishSending() { ::shutdown(fd_, SHUT_WR); }

  // Everything until the host closes; nothing when `timeout` passes first.
  std::optional<std::string> readToEnd(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::string received;
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd waiter{fd_, POLLIN, 0};
      if (::poll(&waiter, 1, int(left.count())) <= 0) return std::nullopt;
      char chunk[65536];
      ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return received;  // closed (or reset)
      received.append(chunk, size_t(n));
    }
  }

  // Bytes received until `expected` bytes have come, the host closes, or `timeout` passes.
  std::string readSome(size_t expected, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::string received;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (received.size() < expected) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd waiter{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&waiter, 1, int(left.count())) <= 0) break;
      char chunk[4096];
      ssize_t n = ::recv(fd_, chunk, std::min(sizeof chunk, expected - received.size()), 0);
      if (n <= 0) break;
      received.append(chunk, size_t(n));
    }
    return received;
  }

  // Whether anything (bytes or the close) has arrived, without waiting.
  bool somethingArrived() {
    pollfd waiter{fd_, POLLIN, 0};
    return ::poll(&waiter, 1, 0) > 0;
  }

  // Closes with a reset instead of an orderly close.
  void reset() {
    linger hard{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close();
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// "HTTP/1.1 <status> <reason>" and the host's three headers, then the body.
inline std::string httpResponse(const std::string& statusLine, const std::string& contentType,
                                const std::string& body) {
  return "HTTP/1.1 " + statusLine + "\r\nContent-Type: " + contentType + "\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

inline std::string post(const std::string& path, const std::string& headers, const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace bridge_test
