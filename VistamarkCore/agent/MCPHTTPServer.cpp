#include "agent/MCPHTTPServer.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <deque>
#include <functional>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "agent/MCPHTTPRequest.h"
#include "agent/MCPHTTPRequestReader.h"
#include "agent/MCPPort.h"
#include "agent/MCPServer.h"
#include "platform/ThreadName.h"

namespace vm {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr size_t kReadChunk = 1 << 20;
// Threads that handle "/mcp" requests at most; more requests wait for one of them.
constexpr int kHandlerThreads = 8;
const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";

// A listening socket on one loopback address, or -1.
int listenOn(int family, int port) {
  int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int yes = 1;
  // A port left in TIME_WAIT by the previous run is free to use; one with a listener is not.
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  int bound = -1;
  if (family == AF_INET) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } else {
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(uint16_t(port));
    address.sin6_addr = in6addr_loopback;
    bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  if (bound != 0 || ::listen(fd, 128) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

// What the I/O thread shares with the rest: replies of finished "/mcp" requests, and the
// commands of stop() and the destructor. The eventfd wakes the I/O thread for both.
struct MCPHTTPServer::Shared {
  int wakeFd = -1;
  std::mutex mutex;
  std::condition_variable changed;
  // A finished reply and how many of its bytes its handler thread already sent.
  struct Reply {
    uint64_t id;
    std::string bytes;
    size_t sent;
  };
  std::vector<Reply> replies;
  // Sockets of requests being handled. While a connection is listed here, its handler thread is
  // the only writer and the I/O thread closes it only after taking it off under the mutex.
  std::map<uint64_t, int> handledSockets;
  int handling = 0;  // "/mcp" requests taken on and not yet finished
  // The handler threads' work: started lazily up to kHandlerThreads, each takes jobs until quit.
  std::deque<std::function<void()>> jobs;
  int handlerThreads = 0;
  int idleHandlers = 0;
  // The handler threads, joined by the destructor once they have ended (a thread's own data, such
  // as the font cache of a call that drew text, must be gone before the process ends), or left to
  // end on their own when a call outlasts the wait.
  std::vector<std::thread> threads;
  std::condition_variable jobWaiting;
  bool stopListening = false;
  bool listenersClosed = false;
  bool quit = false;

  void wake() const {
    uint64_t one = 1;
    (void)!::write(wakeFd, &one, sizeof one);
  }
  ~Shared() {
    if (wakeFd >= 0) ::close(wakeFd);
  }
};

// Runs on the I/O thread; owns the listeners and every connection.
class MCPHTTPServer::Loop {
 public:
  struct Settings {
    std::shared_ptr<MCPServer> server;
    std::string token;
    size_t maxRequestBytes;
    std::chrono::milliseconds connectionTimeout;
    Limits limits;
    int port;  // what a request's Host must name
  };

  Loop(std::shared_ptr<Shared> shared, std::vector<int> listeners, Settings settings)
      : shared_(std::move(shared)), listeners_(std::move(listeners)), settings_(std::move(settings)) {}

  ~Loop() {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->handledSockets.clear();
    }
    closeListeners();
    for (auto& [id, connection] : connections_) ::close(connection.fd);
  }

  void run() {
    for (;;) {
      if (takeCommands()) return;
      std::vector<pollfd> fds;
      std::vector<uint64_t> ids;
      fds.push_back({shared_->wakeFd, POLLIN, 0});
      const bool accepting = canAccept();
      for (int fd : listeners_) fds.push_back({fd, short(accepting ? POLLIN : 0), 0});
      const size_t firstConnection = fds.size();
      for (auto& [id, c] : connections_) {
        short events = 0;
        if (c.phase == Phase::reading || c.phase == Phase::lingering) events = POLLIN;
        if (c.phase == Phase::writing) events = POLLOUT;
        fds.push_back({c.fd, events, 0});
        ids.push_back(id);
      }
      int n = ::poll(fds.data(), nfds_t(fds.size()), timeoutMs());
      if (n < 0 && errno != EINTR) return;
      if (n > 0) {
        if (fds[0].revents) drainWake();
        for (size_t i = 1; i < firstConnection; ++i) {
          if (fds[i].revents & POLLIN) acceptFrom(fds[i].fd);
        }
        for (size_t i = firstConnection; i < fds.size(); ++i) {
          if (fds[i].revents) serviceConnection(ids[i - firstConnection], fds[i].revents);
        }
      }
      takeReplies();
      expireConnections();
    }
  }

 private:
  enum class Phase { reading, handling, writing, lingering };
  struct Connection {
    int fd = -1;
    Phase phase = Phase::reading;
    SteadyClock::time_point acceptedAt;
    SteadyClock::time_point deadline;
    std::unique_ptr<MCPHTTPRequestReader> reader;
    std::string out;
    size_t sent = 0;
  };

  // True when the loop should end.
  bool takeCommands() {
    std::lock_guard lock(shared_->mutex);
    if (shared_->stopListening && !shared_->listenersClosed) {
      closeListeners();
      shared_->listenersClosed = true;
      shared_->changed.notify_all();
    }
    return shared_->quit;
  }

  void closeListeners() {
    for (int fd : listeners_) ::close(fd);
    listeners_.clear();
  }

  void drainWake() {
    uint64_t count;
    (void)!::read(shared_->wakeFd, &count, sizeof count);
  }

  // At the cap a new connection takes the place of one already answered, or else of the oldest
  // one still sending an incomplete request (an idle or slow peer); when every open connection
  // has a complete request being handled, new ones wait in the backlog. No request that has
  // arrived whole is ever dropped.
  bool canAccept() const {
    if (int(connections_.size()) < settings_.limits.maxConnections) return true;
    return std::any_of(connections_.begin(), connections_.end(), [](const auto& entry) {
      return entry.second.phase == Phase::reading || entry.second.phase == Phase::lingering;
    });
  }

  std::map<uint64_t, Connection>::const_iterator oldestReading() const {
    // Serial numbers grow with acceptance, so the first one found is the oldest.
    return std::find_if(connections_.begin(), connections_.end(),
                        [](const auto& entry) { return entry.second.phase == Phase::reading; });
  }

  // Makes room for one more connection: first reads what the connections being read have sent
  // meanwhile (a request that is complete now is taken on, not dropped), then closes one whose
  // response is out, or else lets the oldest one still incomplete go with a 503. False when
  // there is no room.
  bool makeRoom() {
    if (int(connections_.size()) < settings_.limits.maxConnections) return true;
    std::vector<uint64_t> reading;
    for (const auto& [id, c] : connections_) {
      if (c.phase == Phase::reading) reading.push_back(id);
    }
    for (uint64_t id : reading) serviceConnection(id, 0);
    if (int(connections_.size()) < settings_.limits.maxConnections) return true;
    // A connection whose response is out only waits for its peer to close: it goes first.
    auto answered = std::find_if(connections_.begin(), connections_.end(),
                                 [](const auto& entry) { return entry.second.phase == Phase::lingering; });
    if (answered != connections_.end()) {
      drop(answered->first);
      return true;
    }
    auto victim = oldestReading();
    if (victim == connections_.end()) return false;
    const uint64_t id = victim->first;
    std::string unavailable = response(503, "text/plain", "Service Unavailable");
    size_t sent = 0;
    sendAvailable(victim->second.fd, unavailable, sent);  // best effort: it is a few bytes
    ::shutdown(victim->second.fd, SHUT_WR);
    drop(id);
    return true;
  }

  void acceptFrom(int listener) {
    for (;;) {
      if (!canAccept() || !makeRoom()) return;
      int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;  // EAGAIN, or a connection that went away before it was taken
      Connection c;
      c.fd = fd;
      c.reader = std::make_unique<MCPHTTPRequestReader>(settings_.token, settings_.maxRequestBytes, settings_.port);
      c.acceptedAt = SteadyClock::now();
      c.deadline = c.acceptedAt + settings_.connectionTimeout;
      connections_.emplace(nextId_++, std::move(c));
    }
  }

  void drop(uint64_t id) {
    auto found = connections_.find(id);
    if (found == connections_.end()) return;
    if (found->second.phase == Phase::handling) {
      std::lock_guard lock(shared_->mutex);
      shared_->handledSockets.erase(id);
    }
    ::close(found->second.fd);
    connections_.erase(found);
  }

  void serviceConnection(uint64_t id, short revents) {
    auto found = connections_.find(id);
    if (found == connections_.end()) return;
    Connection& c = found->second;
    switch (c.phase) {
      case Phase::reading: receive(id, c, revents); break;
      case Phase::writing: sendPending(id, c); break;
      case Phase::lingering: discardInput(id, c); break;
      case Phase::handling:
        // Nothing is read while the request is handled; a peer that hung up is let go.
        if (revents & (POLLHUP | POLLERR)) drop(id);
        break;
    }
  }

  void receive(uint64_t id, Connection& c, short revents) {
    bool finished = false;
    for (;;) {
      // Read into one scratch buffer shared by all connections: an idle connection holds only
      // the bytes it sent.
      ssize_t n = ::recv(c.fd, scratch_.data(), scratch_.size(), 0);
      if (n > 0) {
        MCPHTTPRequestReader::Outcome outcome = c.reader->take(std::string_view(scratch_.data(), size_t(n)));
        if (outcome.sendContinue) {
          std::string invitation = kContinue;
          size_t sent = 0;
          sendAvailable(c.fd, invitation, sent);  // a few bytes into a socket that has sent nothing yet
        }
        if (outcome.kind == MCPHTTPRequestReader::Outcome::Kind::answer) {
          respond(id, c, outcome.status, outcome.contentType, outcome.body);
          return;
        }
        if (outcome.kind == MCPHTTPRequestReader::Outcome::Kind::handle) {
          startRequest(id, c);
          return;
        }
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      finished = true;  // end of stream or an error
      break;
    }
    if (finished || (revents & (POLLERR | POLLHUP))) {
      MCPHTTPRequestReader::Outcome outcome = MCPHTTPRequestReader::peerFinished();
      respond(id, c, outcome.status, outcome.contentType, outcome.body);
    }
  }

  void startRequest(uint64_t id, Connection& c) {
    std::string body = c.reader->takeBody();
    if (!isValidUtf8(body)) body.clear();
    c.reader.reset();
    c.phase = Phase::handling;
    c.deadline = SteadyClock::now() + settings_.limits.handlingAllowance;
    startHandling(id, c.fd, std::move(body));
  }

  // The message is answered by one of the handler threads, which also sends the reply as far as
  // the socket takes it without waiting (handing it to this thread costs a wake-up); the rest
  // comes back by serial number.
  void startHandling(uint64_t id, int fd, std::string body) {
    std::weak_ptr<Shared> weakShared = shared_;
    auto job = [weakShared, server = settings_.server, id, body = std::move(body)] {
      std::string reply;
      std::optional<nlohmann::json> answer = server->process(body);
      try {
        reply = answer ? response(200, "application/json", MCPServer::serialize(*answer, body))
                       : response(202, "text/plain", "");
      } catch (const std::exception&) {
        reply = response(202, "text/plain", "");
      }
      std::shared_ptr<Shared> shared = weakShared.lock();
      if (!shared) return;
      {
        std::lock_guard lock(shared->mutex);
        size_t sent = 0;
        auto socket = shared->handledSockets.find(id);
        if (socket != shared->handledSockets.end()) {
          // An error is left for the I/O thread's own send to find.
          if (sendAvailable(socket->second, reply, sent) == SendResult::complete) ::shutdown(socket->second, SHUT_WR);
          shared->handledSockets.erase(socket);
        }
        shared->replies.push_back({id, std::move(reply), sent});
        --shared->handling;
        shared->changed.notify_all();
      }
      shared->wake();
    };
    std::lock_guard lock(shared_->mutex);
    ++shared_->handling;
    shared_->handledSockets[id] = fd;
    shared_->jobs.push_back(std::move(job));
    if (shared_->idleHandlers > 0 || shared_->handlerThreads >= kHandlerThreads) {
      shared_->jobWaiting.notify_one();
      return;
    }
    ++shared_->handlerThreads;
    // A tool call may outlast the host (the destructor waits only a bounded time): the thread
    // keeps the shared state alive and ends once it finds the host gone.
    shared_->threads.emplace_back([shared = shared_] {
      nameThisThread("mcp-http-call");
      std::unique_lock lock(shared->mutex);
      for (;;) {
        ++shared->idleHandlers;
        shared->jobWaiting.wait(lock, [&] { return shared->quit || !shared->jobs.empty(); });
        --shared->idleHandlers;
        if (shared->jobs.empty()) break;  // quit
        std::function<void()> next = std::move(shared->jobs.front());
        shared->jobs.pop_front();
        lock.unlock();
        next();
        lock.lock();
      }
      --shared->handlerThreads;
      shared->changed.notify_all();
    });
  }

  void takeReplies() {
    std::vector<Shared::Reply> replies;
    {
      std::lock_guard lock(shared_->mutex);
      replies.swap(shared_->replies);
    }
    for (auto& reply : replies) {
      auto found = connections_.find(reply.id);
      if (found == connections_.end() || found->second.phase != Phase::handling) continue;
      startWriting(reply.id, found->second, std::move(reply.bytes), reply.sent);
    }
  }

  enum class SendResult { complete, wouldBlock, failed };

  // Sends `bytes` from `sent` on as far as the socket takes them now, advancing `sent`. Used by
  // the handler threads and by this thread alike.
  static SendResult sendAvailable(int fd, const std::string& bytes, size_t& sent) {
    while (sent < bytes.size()) {
      ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        sent += size_t(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return SendResult::wouldBlock;
      return SendResult::failed;
    }
    return SendResult::complete;
  }

  void respond(uint64_t id, Connection& c, int status, const char* contentType, const std::string& body) {
    startWriting(id, c, response(status, contentType, body));
  }

  void startWriting(uint64_t id, Connection& c, std::string bytes, size_t alreadySent = 0) {
    c.phase = Phase::writing;
    c.out = std::move(bytes);
    c.sent = alreadySent;
    c.deadline = SteadyClock::now() + settings_.connectionTimeout;
    sendPending(id, c);
  }

  void sendPending(uint64_t id, Connection& c) {
    switch (sendAvailable(c.fd, c.out, c.sent)) {
      case SendResult::wouldBlock:
        return;
      case SendResult::failed:
        drop(id);  // the peer has gone
        return;
      case SendResult::complete:
        break;
    }
    // The whole response is out: end our side, then read and discard whatever the peer still
    // sends, so that closing with unread bytes does not reset the connection under the response.
    ::shutdown(c.fd, SHUT_WR);
    c.out.clear();
    c.out.shrink_to_fit();
    c.phase = Phase::lingering;
    c.deadline = SteadyClock::now() + settings_.limits.lingerTime;
    discardInput(id, c);
  }

  void discardInput(uint64_t id, Connection& c) {
    char sink[65536];
    for (;;) {
      ssize_t n = ::recv(c.fd, sink, sizeof sink, 0);
      if (n > 0) continue;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      drop(id);
      return;
    }
  }

  int timeoutMs() const {
    if (connections_.empty()) return -1;
    SteadyClock::time_point first = SteadyClock::time_point::max();
    for (const auto& [id, c] : connections_) first = std::min(first, c.deadline);
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(first - SteadyClock::now());
    return int(std::clamp<long long>(wait.count() + 1, 0, 60000));
  }

  // A connection past its deadline is closed without a response, whatever it was doing.
  void expireConnections() {
    const SteadyClock::time_point now = SteadyClock::now();
    std::vector<uint64_t> expired;
    for (const auto& [id, c] : connections_) {
      if (c.deadline <= now) expired.push_back(id);
    }
    for (uint64_t id : expired) drop(id);
  }

  std::shared_ptr<Shared> shared_;
  std::vector<int> listeners_;
  Settings settings_;
  std::map<uint64_t, Connection> connections_;
  uint64_t nextId_ = 1;
  std::vector<char> scratch_ = std::vector<char>(kReadChunk);
};

MCPHTTPServer::MCPHTTPServer(std::shared_ptr<MCPServer> server, std::string token,
                             size_t maxRequestBytes, std::chrono::milliseconds connectionTimeout,
                             Limits limits)
    : server_(std::move(server)),
      token_(std::move(token)),
      maxRequestBytes_(maxRequestBytes),
      connectionTimeout_(connectionTimeout),
      limits_(limits) {}

MCPHTTPServer::MCPHTTPServer(std::shared_ptr<MCPServer> server, std::string token,
                             size_t maxRequestBytes, std::chrono::milliseconds connectionTimeout)
    : MCPHTTPServer(std::move(server), std::move(token), maxRequestBytes, connectionTimeout,
                    Limits{}) {}

MCPHTTPServer::~MCPHTTPServer() {
  if (!ioThread_.joinable()) return;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->quit = true;
    // Requests not yet begun are not begun: nobody would get their replies.
    shared_->handling -= int(shared_->jobs.size());
    shared_->jobs.clear();
  }
  shared_->wake();
  shared_->jobWaiting.notify_all();
  ioThread_.join();
  // Tool calls still running use the server and the platform: give them a moment to finish, so
  // that the end of the process does not pull those from under them. Handler threads that have
  // ended are joined: the end of the process must not run their last clean-up beside its own.
  std::vector<std::thread> threads;
  bool ended = false;
  {
    std::unique_lock lock(shared_->mutex);
    ended = shared_->changed.wait_for(lock, limits_.shutdownWait, [this] {
      return shared_->handling == 0 && shared_->handlerThreads == 0;
    });
    threads.swap(shared_->threads);
  }
  for (std::thread& thread : threads) ended ? thread.join() : thread.detach();
}

std::optional<int> MCPHTTPServer::start(int preferredPort, int range) {
  if (ioThread_.joinable()) return std::nullopt;
  std::vector<int> listeners;
  std::optional<int> chosen = MCPPort::firstAvailable(preferredPort, range, [&](int candidate) {
    int v4 = listenOn(AF_INET, candidate);
    if (v4 < 0) return false;
    // Clients that resolve "localhost" to ::1 reach it too, where the machine has IPv6. A port
    // whose ::1 side someone else holds is busy: such clients would reach them, not us.
    int v6 = listenOn(AF_INET6, candidate);
    if (v6 < 0 && errno == EADDRINUSE) {
      ::close(v4);
      return false;
    }
    listeners.push_back(v4);
    if (v6 >= 0) listeners.push_back(v6);
    return true;
  });
  if (!chosen) return std::nullopt;

  shared_ = std::make_shared<Shared>();
  shared_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (shared_->wakeFd < 0) {
    for (int fd : listeners) ::close(fd);
    shared_.reset();
    return std::nullopt;
  }
  port_ = *chosen;
  auto loop = std::make_unique<Loop>(shared_, std::move(listeners),
                                     Loop::Settings{server_, token_, maxRequestBytes_, connectionTimeout_, limits_, port_});
  ioThread_ = std::thread([loop = std::move(loop)] {
    nameThisThread("mcp-http-io");
    loop->run();
  });
  return port_;
}

void MCPHTTPServer::stop() {
  if (!shared_) return;
  std::unique_lock lock(shared_->mutex);
  shared_->stopListening = true;
  shared_->wake();
  shared_->changed.wait_for(lock, std::chrono::seconds(1), [this] { return shared_->listenersClosed; });
}

bool MCPHTTPServer::isHandlingCalls() const {
  if (!shared_) return false;
  std::lock_guard lock(shared_->mutex);
  return shared_->handling > 0;
}

const char* MCPHTTPServer::statusText(int status) {
  switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

std::string MCPHTTPServer::response(int status, const std::string& contentType, const std::string& body) {
  std::string text = "HTTP/1.1 " + std::to_string(status) + " " + statusText(status) + "\r\n";
  text += "Content-Type: " + contentType + "\r\n";
  text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  if (status == 405) text += "Allow: POST\r\n";
  text += "Connection: close\r\n\r\n";
  text += body;
  return text;
}

}  // namespace vm
