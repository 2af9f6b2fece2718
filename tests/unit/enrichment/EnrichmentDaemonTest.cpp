// The daemon's record file and the three HTTP requests, against a scripted loopback listener.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "EnrichmentFixture.h"
#include "RootedStorage.h"

using enrichment_test::EnrichmentFixture;
using vm::EnrichmentRunner;
using json = nlohmann::json;

namespace {

// Accepts one connection on 127.0.0.1, records the request and answers with `reply` verbatim.
class ScriptedListener {
 public:
  // The port is left at zero, so the system picks a free one and getsockname reads it back.
  // Listening starts before the thread does, so a client that connects before accept is reached
  // waits in the queue instead of being refused.
  explicit ScriptedListener(QByteArray reply) : reply_(std::move(reply)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 4);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serveOne(); });
  }
  // The shutdown wakes an accept that no client ever reached, without which the join would hang.
  // The descriptor is closed after the join, so the thread cannot use a number that has been given
  // out again.
  ~ScriptedListener() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  QByteArray request() {
    // The join waits for the exchange to end, which makes request_ readable without a lock. It
    // blocks for as long as no client has connected.
    thread_.join();
    // An empty thread takes the place of the joined one, because joining a thread twice throws and
    // the destructor joins again.
    thread_ = std::thread([] {});
    return request_;
  }

 private:
  void serveOne() {
    const int client = ::accept(fd_, nullptr, nullptr);
    if (client < 0) return;
    // Read the head, then as much body as Content-Length announces.
    QByteArray in;
    char buffer[4096];
    while (true) {
      const qsizetype headEnd = in.indexOf("\r\n\r\n");
      if (headEnd >= 0) {
        const qsizetype at = in.toLower().indexOf("content-length:");
        // The 15 is the length of "content-length:". Lowering the case does not move any byte, so
        // the offset found there also fits the original text. Without the header the body counts
        // as empty.
        const qsizetype length = at < 0 ? 0 : in.mid(at + 15, in.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
        // The 4 covers the blank line after the head, so reading stops once head and announced
        // body are in. Waiting for the client to close could deadlock, as it is itself waiting for
        // the reply.
        if (in.size() >= headEnd + 4 + length) break;
      }
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      in.append(buffer, n);
    }
    request_ = in;
    ::send(client, reply_.constData(), size_t(reply_.size()), MSG_NOSIGNAL);
    ::close(client);
  }

  QByteArray reply_;
  QByteArray request_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// Content-Length is computed from the body, so these replies are complete. The broken ones in the
// tests are written out by hand.
QByteArray httpReply(const char* status, const QByteArray& body) {
  return QByteArray("HTTP/1.1 ") + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// A port on which nothing listens (bound, then closed).
int closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  // The number was read before the close and is in network byte order, hence the conversion.
  return ntohs(address.sin_port);
}

class EnrichmentDaemonTest : public EnrichmentFixture {
 protected:
  // The record lives in the data folder the reader is given, not the home's.
  QTemporaryDir root;
  // Built from root.path(), so root has to stay declared above it.
  glimmerpad_test::RootedStorage storage{root.path()};
  QString recordPath() const { return storage.vlmDaemonInfo(); }
  void writeRecord(const QByteArray& text) { ASSERT_TRUE(glimmerpad_test::writeFile(recordPath(), text)); }
};

TEST_F(EnrichmentDaemonTest, DaemonRecord) {
  // The child exits at once and is reaped, which leaves an id that belonged to a real process and
  // now names none.
  const pid_t exited = ::fork();
  // _exit skips the exit handlers and buffered output that the child copied from the test process.
  if (exited == 0) ::_exit(0);
  ::waitpid(exited, nullptr, 0);
  const QByteArray live = QByteArray::number(::getpid());
  // fileKept separates two kinds of failure. A record that cannot be read or lacks a field stays
  // on disk, while a well-formed one whose pid names no live process is deleted. The pid
  // 4294967297 is 2^32 + 1 and would turn into 1, a process that exists, if it were cut to 32
  // bits.
  struct Case {
    const char* name;
    QByteArray record;  // empty: no file
    bool answered;
    bool fileKept;
  };
  const std::vector<Case> cases = {
      {"a live daemon", R"({"pid": )" + live + R"(, "port": 4100, "provider": "local"})", true, true},
      {"no file", "", false, false},
      {"not JSON", "pid=1", false, true},
      {"port of another type", R"({"pid": )" + live + R"(, "port": "4100", "provider": "local"})", false, true},
      {"provider missing", R"({"pid": )" + live + R"(, "port": 4100})", false, true},
      {"a daemon that has exited", R"({"pid": )" + QByteArray::number(exited) + R"(, "port": 1, "provider": "p"})",
       false, false},
      {"pid 0 names no single process", R"({"pid": 0, "port": 1, "provider": "p"})", false, false},
      {"a negative pid", R"({"pid": -1, "port": 1, "provider": "p"})", false, false},
      {"a pid beyond 32 bits", R"({"pid": 4294967297, "port": 1, "provider": "p"})", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Several cases leave their file in place, so it is removed before the next one.
    QFile::remove(recordPath());
    if (!c.record.isEmpty()) writeRecord(c.record);
    const auto info = EnrichmentRunner::readDaemonInfo(storage);
    if (c.answered) {
      // The outer parentheses keep the macro from splitting the braced list at its commas.
      EXPECT_EQ(info, (EnrichmentRunner::DaemonInfo{::getpid(), 4100, "local"}));
    } else {
      EXPECT_FALSE(info.has_value());
    }
    EXPECT_EQ(QFile::exists(recordPath()), c.fileKept);
  }
}

TEST_F(EnrichmentDaemonTest, Health) {
  // Healthy takes a 200 status, a complete body and the status "ok" together. The cut-short reply
  // announces 100 bytes but sends 16, so it fails although those 16 are valid JSON. The chunked
  // one splits the same text into 9 and 7 bytes and must be joined before parsing.
  struct Case {
    const char* name;
    QByteArray reply;
    bool healthy;
  };
  const std::vector<Case> cases = {
      {"ok", httpReply("200 OK", R"({"status": "ok"})"), true},
      {"starting", httpReply("200 OK", R"({"status": "starting"})"), false},
      {"server error", httpReply("500 Internal Server Error", R"({"status": "ok"})"), false},
      {"not JSON", httpReply("200 OK", "ok"), false},
      {"not HTTP", "SSH-2.0-OpenSSH\r\n", false},
      {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"status\": \"ok\"}", false},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\n{\"status\"\r\n7\r\n: \"ok\"}\r\n0\r\n\r\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A listener serves a single connection, so each case needs its own.
    ScriptedListener listener(c.reply);
    EXPECT_EQ(QCoro::waitFor(EnrichmentRunner::isDaemonHealthy(listener.port())), c.healthy);
    EXPECT_TRUE(listener.request().startsWith("GET /health HTTP/1.1\r\n"));
  }
  // Out-of-range numbers must give false and not be cut to 16 bits, where 70000 would become 4464.
  for (int64_t port : {int64_t(closedPort()), int64_t(0), int64_t(70000), int64_t(-5)}) {
    EXPECT_FALSE(QCoro::waitFor(EnrichmentRunner::isDaemonHealthy(port))) << port;
  }
}

TEST_F(EnrichmentDaemonTest, DescribeAndCropBodies) {
  // Skips the four bytes of the blank line and parses the rest. A body that is not JSON throws and
  // fails the test.
  auto bodyOf = [](const QByteArray& request) {
    return json::parse(request.mid(request.indexOf("\r\n\r\n") + 4).toStdString());
  };
  {
    ScriptedListener listener(httpReply("200 OK", R"({"summary": "an editor"})"));
    const auto answer = QCoro::waitFor(
        EnrichmentRunner::daemonDescribe(listener.port(), "/s/frame.png", "Editor", std::nullopt));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ((*answer)["summary"], "an editor");
    const QByteArray request = listener.request();
    EXPECT_TRUE(request.startsWith("POST /describe HTTP/1.1\r\n"));
    EXPECT_TRUE(request.contains("Content-Type: application/json\r\n"));
    // The whole object is compared, so with no key areas file given the key must be absent, not
    // null.
    EXPECT_EQ(bodyOf(request), json({{"frame_path", "/s/frame.png"}, {"app_name", "Editor"}}));
  }
  {
    ScriptedListener listener(httpReply("200 OK", "{}"));
    QCoro::waitFor(EnrichmentRunner::daemonDescribe(listener.port(), "f", "a", QString("/k.json")));
    EXPECT_EQ(bodyOf(listener.request())["key_areas_file"], "/k.json");
  }
  {
    ScriptedListener listener(httpReply("200 OK", R"({"text": "Save"})"));
    const auto answer =
        QCoro::waitFor(EnrichmentRunner::daemonCrop(listener.port(), "f.png", "1,2,3,4", "Editor"));
    ASSERT_TRUE(answer.has_value());
    const QByteArray request = listener.request();
    EXPECT_TRUE(request.startsWith("POST /crop HTTP/1.1\r\n"));
    EXPECT_EQ(bodyOf(request), json({{"frame_path", "f.png"}, {"bbox", "1,2,3,4"}, {"app_name", "Editor"}}));
  }
  // Valid JSON that is not an object, and an object under a status other than 200, both count as
  // no answer.
  for (const QByteArray& reply : {httpReply("200 OK", "[1, 2]"), httpReply("404 Not Found", "{}")}) {
    ScriptedListener listener(reply);
    EXPECT_FALSE(QCoro::waitFor(EnrichmentRunner::daemonCrop(listener.port(), "f", "b", "a")).has_value());
  }
}

}  // namespace
