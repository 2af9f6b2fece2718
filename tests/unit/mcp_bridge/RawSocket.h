#pragma once
// A bare TCP client for the loopback host: sends bytes as given and reads whatever comes back
// until the host closes, every step bounded.
//
// A request whose head names no host gets "Host: 127.0.0.1:<port>" after its request line, as
// every HTTP/1.1 client sends one; tests of the Host rule write their own line. With
// GLIMMERPAD_TEST_BYTE_BY_BYTE=1 in the environment every byte (of a connection's first 128 KiB)
// goes out in a send of its own (Nagle off), so the host meets each request cut into the
// smallest pieces.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bridge_test {

class RawSocket {
 public:
  // `receiveBuffer` (bytes), when given, holds the kernel's buffer for this end that small.
  explicit RawSocket(int port, int receiveBuffer = 0) : port_(port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (byteByByte()) {
      int yes = 1;
      ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    }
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

  static bool byteByByte() {
    const char* value = std::getenv("GLIMMERPAD_TEST_BYTE_BY_BYTE");
    return value && std::string(value) == "1";
  }

  bool send(const std::string& given) { return sendIn(given, byteByByte()); }

  // Sends `given` in as few sends as the socket takes, also when every byte would otherwise go
  // singly: for tests whose subject needs a request to have arrived whole (one-byte segments
  // queued for a connection the host has not taken yet can stall in a closed window).
  bool sendWhole(const std::string& given) { return sendIn(given, false); }
  void finishSending() { ::shutdown(fd_, SHUT_WR); }

  // Everything until the host closes; nothing when `timeout` passes first (by default a bound no
  // loaded machine reaches: an 8 MiB request takes seconds under ThreadSanitizer).
  std::optional<std::string> readToEnd(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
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

  // Bytes that have arrived and wait to be read.
  int queuedToRead() const {
    int queued = 0;
    return ::ioctl(fd_, SIOCINQ, &queued) == 0 ? queued : 0;
  }

  // The host's end of this connection, a descriptor of this same process (the host under test
  // runs in it), once the host has accepted it; -1 when it has not within `timeout`.
  int hostEnd(std::chrono::milliseconds timeout = std::chrono::seconds(60)) const {
    sockaddr_in ours{};
    socklen_t length = sizeof ours;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&ours), &length) != 0) return -1;
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
      for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_in local{}, peer{};
        socklen_t localLength = sizeof local, peerLength = sizeof peer;
        if (fd == fd_ || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
          continue;
        if (local.sin_family == AF_INET && peer.sin_family == AF_INET && local.sin_port == htons(uint16_t(port_)) &&
            peer.sin_port == ours.sin_port && peer.sin_addr.s_addr == ours.sin_addr.s_addr)
          return fd;
      }
      pollfd idle{-1, 0, 0};
      ::poll(&idle, 0, 5);
    } while (std::chrono::steady_clock::now() < end);
    return -1;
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
  std::string withHost(const std::string& bytes) const {
    const size_t lineEnd = bytes.find("\r\n");
    if (lineEnd == std::string::npos || bytes.find(" HTTP/1.") > lineEnd) return bytes;
    std::string head = bytes.substr(0, bytes.find("\r\n\r\n"));
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (head.find("\r\nhost:") != std::string::npos) return bytes;
    return bytes.substr(0, lineEnd + 2) + "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n" +
           bytes.substr(lineEnd + 2);
  }

  // Every byte in a send of its own when `singly`, over the connection's first 128 KiB.
  bool sendIn(const std::string& given, bool singly) {
    const std::string bytes = firstSend_ ? withHost(given) : given;
    firstSend_ = false;
    size_t done = 0;
    while (done < bytes.size()) {
      // Byte by byte over the first 128 KiB of a connection (every head, chunk line and
      // framing case lies there); a body of MiBs goes on in 64 KiB pieces, or it would outlast
      // the host's time for a request.
      const size_t most = !singly ? bytes.size() : sentOnConnection_ < kByteByByteSpan ? 1 : 64 * 1024;
      ssize_t n = ::send(fd_, bytes.data() + done, std::min(most, bytes.size() - done), MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += size_t(n);
      sentOnConnection_ += size_t(n);
    }
    // One-byte segments fill the peer's buffers long before their bytes do: wait until the host
    // has taken everything, so that a request sent whole has arrived whole when send() returns.
    if (singly) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      int unsent = 0;
      while (::ioctl(fd_, SIOCOUTQ, &unsent) == 0 && unsent > 0 && std::chrono::steady_clock::now() < end) {
        pollfd idle{-1, 0, 0};
        ::poll(&idle, 0, 1);
      }
    }
    return true;
  }

  static constexpr size_t kByteByByteSpan = 128 * 1024;
  int port_ = 0;
  size_t sentOnConnection_ = 0;
  int fd_ = -1;
  bool connected_ = false;
  bool firstSend_ = true;
};

// "HTTP/1.1 <status> <reason>" and the host's three headers, then the body.
inline std::string httpResponse(const std::string& statusLine, const std::string& contentType,
                                const std::string& body) {
  return "HTTP/1.1 " + statusLine + "\r\nContent-Type: " + contentType + "\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

inline std::string post(const std::string& path, const std::string& headers, const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\n" + headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace bridge_test
