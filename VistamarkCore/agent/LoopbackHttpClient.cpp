/*
 * Sends a single HTTP/1.1 request to a loopback listener over a non-blocking socket and collects
 * the response. A request first asks the kernel who owns the listeners on the port, and only then
 * connects, sends and reads. The deadline is fixed once at the start and handed down, so
 * connecting, sending and receiving draw on the same time budget when they have to wait. Response
 * headers go through the request parser of MCPHTTPRequest, and failures of any kind reach the
 * caller as an empty optional.
 */
#include "agent/LoopbackHttpClient.h"

#include <cerrno>
#include <cstdlib>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "agent/MCPHTTPRequest.h"

namespace vm {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Rounds down to whole milliseconds, so 0.4 ms left gives 0, which waitFor takes as time-out. The
// cap keeps a very long timeout within the int that poll accepts.
int remainingMs(SteadyClock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
  return left.count() <= 0 ? 0 : int(std::min<long long>(left.count(), 1 << 30));
}

// Waits for `events` on the socket until the deadline; false on time-out or error.
bool waitFor(int fd, short events, SteadyClock::time_point deadline) {
  for (;;) {
    int left = remainingMs(deadline);
    if (left == 0) return false;
    pollfd waiter{fd, events, 0};
    int n = ::poll(&waiter, 1, left);
    // A signal only interrupts the wait; the next turn computes the time left afresh, so
    // interruptions do not extend the deadline.
    if (n < 0 && errno == EINTR) continue;
    // An error or hang-up on the socket also counts as ready; the caller's next socket call then
    // reports it.
    return n > 0;
  }
}

// Owns the descriptor and closes it on every return path of the scope; -1 stands for no socket.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// A connected socket, or -1.
int connectTo(const LoopbackUrl& url, SteadyClock::time_point deadline) {
  sockaddr_storage address{};
  socklen_t length = 0;
  int family = AF_INET;
  if (url.host == "::1") {
    family = AF_INET6;
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(uint16_t(url.port));
    v6->sin6_addr = in6addr_loopback;
    length = sizeof *v6;
  } else {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(uint16_t(url.port));
    v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof *v4;
  }
  int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    // A non-blocking connect normally reports EINPROGRESS; the socket becomes writable once the
    // attempt has ended, whether it succeeded or not.
    if (errno != EINPROGRESS || !waitFor(fd, POLLOUT, deadline)) {
      ::close(fd);
      return -1;
    }
    // Writability does not tell success from failure, so the result of the attempt is fetched from
    // SO_ERROR; a refused connection shows up here.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
      ::close(fd);
      return -1;
    }
  }
  return fd;
}

bool sendAll(int fd, const std::string& bytes, SteadyClock::time_point deadline) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // May take only part of the bytes, hence the offset. MSG_NOSIGNAL turns a connection closed by
    // the peer into an error return instead of a SIGPIPE that would end the process.
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitFor(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// "HTTP/1.x NNN ..." then headers; the body runs to Content-Length, or to the end of stream.
std::optional<HttpResponse> parseResponse(const std::string& bytes, bool atEnd) {
  size_t headEnd = bytes.find("\r\n\r\n");
  if (headEnd == std::string::npos) return std::nullopt;
  // The parser expects a request, so a made-up request line goes in front and the real status line
  // follows it among the header lines. The +4 keeps the blank line that ends the head.
  std::optional<MCPHTTPRequest> head = MCPHTTPRequest::parse("X / HTTP/1.1\r\n" + bytes.substr(0, headEnd + 4));
  if (!head) return std::nullopt;
  std::string_view statusLine(bytes.data(), bytes.find("\r\n"));
  // In "HTTP/1.1 200 OK" index 8 is the space and indexes 9 to 11 hold "200"; 12 characters are
  // the least that contain a full status code.
  if (!statusLine.starts_with("HTTP/1.") || statusLine.size() < 12 || statusLine[8] != ' ') return std::nullopt;
  std::optional<long long> status = MCPHTTPRequest::parseContentLength(statusLine.substr(9, 3));
  if (!status || *status < 100 || *status > 599) return std::nullopt;
  const size_t received = bytes.size() - headEnd - 4;
  HttpResponse response;
  response.status = int(*status);
  if (auto declared = head->header("content-length")) {
    std::optional<long long> length = MCPHTTPRequest::parseContentLength(*declared);
    if (!length || *length < 0) return std::nullopt;
    // The body is still incomplete: the caller reads on, or gives up if the stream has ended.
    // Bytes beyond the declared length are cut off below.
    if ((long long)received < *length) return std::nullopt;
    response.body = bytes.substr(headEnd + 4, size_t(*length));
    return response;
  }
  // Without a declared length only the end of the stream shows that the body is whole.
  if (!atEnd) return std::nullopt;
  response.body = bytes.substr(headEnd + 4);
  return response;
}

// Asks the kernel (sock_diag) for the TCP sockets of one family that listen; adds the owners
// of those on `port`. False when the kernel could not be asked.
bool addListenerOwners(int family, int port, std::vector<uid_t>& owners) {
  int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return false;
  Socket closer(fd);
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } query{};
  query.header.nlmsg_len = sizeof query;
  query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  // NLM_F_DUMP asks for all matching sockets, so the answer can span several datagrams; the loop
  // below reads until NLMSG_DONE.
  query.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  query.request.sdiag_family = uint8_t(family);
  query.request.sdiag_protocol = IPPROTO_TCP;
  query.request.idiag_states = 1u << 10;  // TCP_LISTEN
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &query, sizeof query, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) return false;
  alignas(nlmsghdr) char buffer[32768];
  for (;;) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // One datagram can carry several messages; NLMSG_NEXT also lowers `n` by the size of the one
    // it passes.
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, size_t(n));
         header = NLMSG_NEXT(header, n)) {
      if (header->nlmsg_type == NLMSG_DONE) return true;
      if (header->nlmsg_type == NLMSG_ERROR) return false;
      auto* socketInfo = static_cast<inet_diag_msg*>(NLMSG_DATA(header));
      // The kernel reports the port in network byte order. Each matching socket adds an entry, so
      // the same owner can appear more than once.
      if (ntohs(socketInfo->id.idiag_sport) == port) owners.push_back(socketInfo->idiag_uid);
    }
  }
}

}  // namespace

std::optional<LoopbackUrl> LoopbackUrl::parse(const std::string& url) {
  constexpr std::string_view kScheme = "http://";
  if (!url.starts_with(kScheme)) return std::nullopt;
  std::string rest = url.substr(kScheme.size());
  size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  LoopbackUrl parsed;
  parsed.path = slash == std::string::npos ? "/" : rest.substr(slash);
  std::string portText;
  if (authority.starts_with('[')) {
    size_t close = authority.find(']');
    if (close == std::string::npos || authority.size() < close + 2 || authority[close + 1] != ':') return std::nullopt;
    parsed.host = authority.substr(1, close - 1);
    portText = authority.substr(close + 2);
  } else {
    size_t colon = authority.find(':');
    if (colon == std::string::npos) return std::nullopt;
    parsed.host = authority.substr(0, colon);
    portText = authority.substr(colon + 1);
  }
  // An exact match, not a prefix: "localhost.example" is refused.
  if (parsed.host != "127.0.0.1" && parsed.host != "::1" && parsed.host != "localhost") return std::nullopt;
  // Digits only and at most five of them, so stoi cannot throw; a value such as 99999 gets past
  // this and is refused by the range check.
  if (portText.empty() || portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  parsed.port = std::stoi(portText);
  if (parsed.port < 1 || parsed.port > 65535) return std::nullopt;
  return parsed;
}

namespace LoopbackHttpClient {

std::vector<uid_t> listenerOwners(int port) {
  std::vector<uid_t> owners;
  if (!addListenerOwners(AF_INET, port, owners)) return {};
  // A machine without IPv6 has no such listeners to report.
  addListenerOwners(AF_INET6, port, owners);
  return owners;
}

std::optional<HttpResponse> request(const LoopbackUrl& url, const std::string& method,
                                    const std::vector<std::pair<std::string, std::string>>& headers,
                                    const std::string& body, std::chrono::milliseconds timeout) {
  const SteadyClock::time_point deadline = SteadyClock::now() + timeout;
  // Only a port whose every listener is ours: another user could have bound it first.
  std::vector<uid_t> owners = listenerOwners(url.port);
  // No known listener means no request, whether the port is unused or the kernel gave no answer.
  if (owners.empty()) return std::nullopt;
  for (uid_t owner : owners) {
    if (owner != ::getuid()) return std::nullopt;
  }

  Socket socket(connectTo(url, deadline));
  if (socket.fd() < 0) return std::nullopt;

  // The host was stored without brackets, but the Host header needs them around an IPv6 address.
  const std::string authority = url.host == "::1" ? "[::1]" : url.host;
  std::string text = method + " " + url.path + " HTTP/1.1\r\n";
  text += "Host: " + authority + ":" + std::to_string(url.port) + "\r\n";
  for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
  text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  // Asks the server to close after its response, which is what ends a body sent without
  // Content-Length.
  text += "Connection: close\r\n\r\n";
  text += body;
  if (!sendAll(socket.fd(), text, deadline)) return std::nullopt;

  std::string received;
  char chunk[65536];
  for (;;) {
    ssize_t n = ::recv(socket.fd(), chunk, sizeof chunk, 0);
    if (n > 0) {
      received.append(chunk, size_t(n));
      // Tried after each chunk, so a response with a declared length returns as soon as it is
      // complete, without waiting for the server to close.
      if (auto response = parseResponse(received, false)) return response;
      continue;
    }
    // End of stream: a body without a length is now accepted, while one shorter than declared
    // still yields nothing.
    if (n == 0) return parseResponse(received, true);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::nullopt;
    if (!waitFor(socket.fd(), POLLIN, deadline)) return std::nullopt;
  }
}

}  // namespace LoopbackHttpClient

}  // namespace vm
