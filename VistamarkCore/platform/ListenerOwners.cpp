#include "platform/ListenerOwners.h"

#include <cerrno>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vm {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_;
};

// Whether a listener of `family` bound to `source` (network byte order) receives connections
// made to 127.0.0.1.
bool reachesLoopback(int family, const uint32_t source[4]) {
  const uint32_t loopback = htonl(INADDR_LOOPBACK);
  if (family == AF_INET) return source[0] == loopback || source[0] == 0;
  if (source[0] != 0 || source[1] != 0) return false;
  if (source[2] == 0) return source[3] == 0;  // "::" (dual-stack; counted whatever its v6only)
  return source[2] == htonl(0xffff) && (source[3] == loopback || source[3] == 0);
}

// Asks the kernel (sock_diag) for the TCP sockets of one family that listen; adds the owners
// of those on `port` (only those reaching 127.0.0.1 when `loopbackOnly`). False when the kernel
// could not be asked.
bool addListenerOwners(int family, int port, std::vector<uid_t>& owners, bool loopbackOnly = false) {
  int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return false;
  Descriptor closer(fd);
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } query{};
  query.header.nlmsg_len = sizeof query;
  query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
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
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, size_t(n));
         header = NLMSG_NEXT(header, n)) {
      if (header->nlmsg_type == NLMSG_DONE) return true;
      if (header->nlmsg_type == NLMSG_ERROR) return false;
      auto* socketInfo = static_cast<inet_diag_msg*>(NLMSG_DATA(header));
      if (ntohs(socketInfo->id.idiag_sport) != port) continue;
      if (loopbackOnly && !reachesLoopback(family, socketInfo->id.idiag_src)) continue;
      owners.push_back(socketInfo->idiag_uid);
    }
  }
}

}  // namespace

std::vector<uid_t> listenerOwners(int port) {
  std::vector<uid_t> owners;
  if (!addListenerOwners(AF_INET, port, owners)) return {};
  // A machine without IPv6 has no such listeners to report.
  addListenerOwners(AF_INET6, port, owners);
  return owners;
}

std::vector<uid_t> listenerOwnersReachingLoopback(int port) {
  std::vector<uid_t> owners;
  if (!addListenerOwners(AF_INET, port, owners, true)) return {};
  addListenerOwners(AF_INET6, port, owners, true);
  return owners;
}

}  // namespace vm
