// The bearer token goes only to a loopback url and only to a listener of this user: a port
// that another user's program took over sees no request at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "agent/LoopbackUrl.h"
#include "agent/MCPLauncher.h"
#include "platform/ListenerOwners.h"

using namespace std::chrono_literals;

namespace {

// Differs from root's uid, under which the tests that use it run, so the owner of a listener tells
// the two apart.
constexpr uid_t kNobody = 65534;

// A one-byte message with room for one descriptor.
struct DescriptorMessage {
  // On a stream socket a descriptor has to travel with at least one byte of ordinary data.
  char byte = 0;
  // This points into the object itself, as do the pointers set in the constructor, so a copy would
  // still refer to the original's members. Use it in place.
  iovec data{&byte, 1};
  // The CMSG macros treat this buffer as a cmsghdr, hence the alignment; CMSG_SPACE counts the
  // header and padding as well as the int.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  DescriptorMessage() {
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
  }
};

// A listening socket on `address` (127.0.0.1 by default; "::1" for IPv6) and `port` (0: any)
// created by a child process running as `uid`, handed back over a socket pair; -1 when that is
// not possible here.
int listenerOwnedBy(uid_t uid, const char* address = "127.0.0.1", int port = 0) {
  // The child drops its ids, listens, sends the descriptor through the pair and exits. The
  // listener outlives it because the descriptor in flight keeps the socket open, and the socket
  // still belongs to the uid that created it.
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
  pid_t child = ::fork();
  if (child == 0) {
    // The group goes first, since after setuid the process may no longer change it. Both must
    // precede socket(), which records the current user as the owner.
    if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(1);
    const bool v6 = std::strchr(address, ':') != nullptr;
    int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    if (v6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
    sockaddr_in v4Address{};
    v4Address.sin_family = AF_INET;
    v4Address.sin_port = htons(uint16_t(port));
    sockaddr_in6 v6Address{};
    v6Address.sin6_family = AF_INET6;
    v6Address.sin6_port = htons(uint16_t(port));
    // inet_pton returns 1 only for a valid address; 0 means malformed text, so a check for
    // negative values would miss it.
    if (v6 ? ::inet_pton(AF_INET6, address, &v6Address.sin6_addr) != 1
           : ::inet_pton(AF_INET, address, &v4Address.sin_addr) != 1)
      ::_exit(1);
    const int bound = v6 ? ::bind(fd, reinterpret_cast<sockaddr*>(&v6Address), sizeof v6Address)
                         : ::bind(fd, reinterpret_cast<sockaddr*>(&v4Address), sizeof v4Address);
    if (bound != 0 || ::listen(fd, 4) != 0) ::_exit(1);
    DescriptorMessage out;
    cmsghdr* header = CMSG_FIRSTHDR(&out.message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    // CMSG_LEN leaves out the trailing padding that CMSG_SPACE reserved in the buffer.
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    ::_exit(::sendmsg(pair[1], &out.message, 0) == 1 ? 0 : 1);
  }
  ::close(pair[1]);
  // Waiting before reading cannot deadlock: the one-byte message fits the socket's buffer, so the
  // child does not need a reader to finish. Exit status 0 means the message was sent.
  int status = 0;
  ::waitpid(child, &status, 0);
  DescriptorMessage in;
  int fd = -1;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && ::recvmsg(pair[0], &in.message, 0) == 1) {
    // The number received is a new descriptor of this process for the same socket, not the child's
    // number. The caller has to close it.
    if (cmsghdr* header = CMSG_FIRSTHDR(&in.message)) std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
  }
  ::close(pair[0]);
  return fd;
}

// A listener of our own on 127.0.0.1, any port.
int ownListener() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays zero, so the kernel picks a free one; portOf() reads it back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd, 4);
  return fd;
}

int portOf(int listener) {
  // Holds an IPv4 address only, so pass it listeners made on one.
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

// Whether a connection is waiting to be accepted.
bool connectionArrived(int listener) {
  // The kernel completes a handshake without accept(), and the listener then polls readable. A
  // contact therefore shows although no test accepts it; the 200 ms leave time for a late one.
  pollfd waiter{listener, POLLIN, 0};
  return ::poll(&waiter, 1, 200) > 0;
}

vm::MCPEndpointInfo recordAt(const QString& url, int port) {
  return vm::MCPEndpointInfo{url, port, QString(64, 's'), 1, "0.1.0", "2026-03-14T09:26:53Z"};
}

TEST(TokenLeakGuard, AListenerOfAnotherUserGetsNoRequest) {
  if (::getuid() != 0) GTEST_SKIP() << "making a listener of another user needs root";
  int foreign = listenerOwnedBy(kNobody);
  ASSERT_GE(foreign, 0);
  const int port = portOf(foreign);
  // Establishes that the owner is visible by port, which the refusals below depend on.
  EXPECT_EQ(vm::listenerOwners(port), std::vector<uid_t>{kNobody});

  const vm::MCPEndpointInfo record = recordAt(QStringLiteral("http://127.0.0.1:%1/mcp").arg(port), port);
  EXPECT_EQ(vm::MCPLauncher::forward(R"({"jsonrpc":"2.0","id":1,"method":"ping"})", record, 2s), std::nullopt);
  EXPECT_FALSE(vm::MCPLauncher::isHealthy(record, 2s));
  // The decisive check: this listener never answers, so forward() and isHealthy() could also fail
  // by running out of time after sending the token.
  EXPECT_FALSE(connectionArrived(foreign)) << "not even a connection, let alone the token";
  ::close(foreign);
}

// A local user without the token who binds the app's port on another loopback address does not
// cut agents off the app: a connection to 127.0.0.1 never reaches those listeners.
TEST(TokenLeakGuard, ForeignListenersThatCannotReceiveOurConnectionsDoNotCount) {
  if (::getuid() != 0) GTEST_SKIP() << "making a listener of another user needs root";
  int own = ownListener();
  const int port = portOf(own);
  // The same port can be bound again because each listener has a different local address.
  int onOtherAddress = listenerOwnedBy(kNobody, "127.0.0.2", port);
  int onIpv6Loopback = listenerOwnedBy(kNobody, "::1", port);
  // The IPv6 listener is not required, as a machine may lack ::1; it is then -1, and the closing
  // loop passes over it.
  ASSERT_GE(onOtherAddress, 0);
  std::vector<uid_t> everyOwner = vm::listenerOwners(port);
  EXPECT_NE(std::find(everyOwner.begin(), everyOwner.end(), kNobody), everyOwner.end()) << "they are there";
  // Exactly one owner: the unfiltered list above contains the other user, this one must not.
  EXPECT_EQ(vm::listenerOwnersReachingLoopback(port), std::vector<uid_t>{::getuid()});
  EXPECT_TRUE(vm::MCPLauncher::servedByUs(port));
  for (int fd : {own, onOtherAddress, onIpv6Loopback}) {
    if (fd >= 0) ::close(fd);
  }
}

TEST(TokenLeakGuard, OnlyLoopbackUrlsAreContacted) {
  int own = ownListener();
  const int port = portOf(own);
  // The port is ours, so the refusals below can only come from the url and not from the owner
  // check.
  EXPECT_EQ(vm::listenerOwners(port), std::vector<uid_t>{::getuid()});
  for (const QString& url : {QStringLiteral("http://0.0.0.0:%1/mcp"), QStringLiteral("https://127.0.0.1:%1/mcp"),
                             QStringLiteral("http://127.0.0.2:%1/mcp"), QStringLiteral("http://127.0.0.1.nip.io:%1/mcp"),
                             QStringLiteral("http://user@127.0.0.1:%1/mcp")}) {
    EXPECT_EQ(vm::MCPLauncher::forward("{}", recordAt(url.arg(port), port), 1s), std::nullopt) << url.toStdString();
    EXPECT_FALSE(connectionArrived(own)) << url.toStdString();
  }
  ::close(own);
}

TEST(LoopbackUrl, ParsesOnlyPlainHttpToLoopback) {
  // The port must be written out and lie in 1 to 65535: 0, 65536 and -1 fail, and a missing one
  // does not default to 80. The host is kept as written, "localhost" included, while [::1] is
  // refused although it is loopback.
  const std::vector<std::pair<std::string, std::optional<std::pair<std::string, int>>>> table = {
      {"http://127.0.0.1:47600/mcp", std::pair<std::string, int>{"127.0.0.1", 47600}},
      {"http://[::1]:47601/mcp", std::nullopt},
      {"http://localhost:1/", std::pair<std::string, int>{"localhost", 1}},
      {"http://127.0.0.1/mcp", std::nullopt},
      {"http://127.0.0.1:0/mcp", std::nullopt},
      {"http://127.0.0.1:65536/mcp", std::nullopt},
      {"http://127.0.0.1:-1/mcp", std::nullopt},
      {"http://10.0.0.1:47600/mcp", std::nullopt},
      {"ftp://127.0.0.1:47600/mcp", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [url, expected] : table) {
    std::optional<vm::LoopbackUrl> parsed = vm::LoopbackUrl::parse(url);
    // Stops at a mismatch, so that expected is known to hold a value where it is dereferenced
    // below.
    ASSERT_EQ(parsed.has_value(), expected.has_value()) << url;
    if (parsed) {
      EXPECT_EQ(parsed->host, expected->first) << url;
      EXPECT_EQ(parsed->port, expected->second) << url;
    }
  }
}

}  // namespace
