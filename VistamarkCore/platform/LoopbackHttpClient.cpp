/*
 * Sends one request over a non-blocking socket and collects the reply, with every wait going
 * through a poll that is bounded by one shared deadline. After connecting and writing, bytes are
 * gathered until the head's framing shows the body is complete or the peer closes; the gathered
 * bytes are then parsed as a whole. Nothing outlives a call: the socket belongs to it and is
 * closed on every return path.
 */
#include "platform/LoopbackHttpClient.h"

#include <QList>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vm {
namespace {

using Clock = std::chrono::steady_clock;

// Owns the descriptor for one exchange. Non-blocking mode is what lets the deadline hold, since
// connect, send and recv return at once and leave the waiting to waitFor. The descriptor is
// negative when the system refuses a socket.
class Socket {
 public:
  Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Zero means the deadline has passed, and less than a whole millisecond also counts as zero. The
// result is never negative, which poll would take as waiting forever, and the upper bound keeps it
// within an int.
int millisLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() <= 0 ? 0 : int(std::min<int64_t>(left.count(), 1 << 30));
}

// The time left is worked out again after each signal, so interruptions cannot stretch the
// deadline. True can also mean an error or hang-up on the socket; the caller's next socket call
// reports which.
bool waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const int left = millisLeft(deadline);
    if (left == 0) return false;
    pollfd p{fd, events, 0};
    const int ready = ::poll(&p, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

bool connectLoopback(int fd, int port, Clock::time_point deadline) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
  if (errno != EINPROGRESS) return false;
  if (!waitFor(fd, POLLOUT, deadline)) return false;
  // Writable only means that the connection attempt has ended. SO_ERROR tells whether it succeeded
  // or, for instance, was refused.
  int error = 0;
  socklen_t length = sizeof error;
  return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

bool sendAll(int fd, const QByteArray& data, Clock::time_point deadline) {
  qsizetype sent = 0;
  while (sent < data.size()) {
    // The kernel may take only part of the data, so the loop continues from what was sent.
    // MSG_NOSIGNAL turns a connection closed by the server into an error return instead of a
    // SIGPIPE that would end the process.
    const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
    if (n > 0) {
      sent += n;
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!waitFor(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Decodes a chunked body; nullopt when it is malformed or unfinished.
std::optional<QByteArray> dechunk(const QByteArray& raw) {
  QByteArray body;
  qsizetype at = 0;
  for (;;) {
    const qsizetype lineEnd = raw.indexOf("\r\n", at);
    if (lineEnd < 0) return std::nullopt;
    QByteArray sizeText = raw.mid(at, lineEnd - at);
    // A chunk size may be followed by extensions after a semicolon; they are ignored.
    const qsizetype semicolon = sizeText.indexOf(';');
    if (semicolon >= 0) sizeText.truncate(semicolon);
    bool ok = false;
    const qlonglong size = sizeText.trimmed().toLongLong(&ok, 16);
    // The upper limit also keeps size + 2 below from overflowing.
    if (!ok || size < 0 || size > LoopbackHttpClient::kMaxBody) return std::nullopt;
    at = lineEnd + 2;
    if (size == 0) return body;
    // The data and its closing line break must both be there. For "5\r\nhello\r\n0\r\n\r\n", at is
    // 3 and 7 more bytes are needed; the next size line then starts at 10 and its zero ends the
    // body.
    if (raw.size() - at < size + 2) return std::nullopt;
    body.append(raw.constData() + at, size);
    at += size + 2;
  }
}

// What the head of a response says: its status and how its body ends.
struct ResponseHead {
  int status = 0;
  std::optional<qlonglong> contentLength;
  bool chunked = false;
};

// The head is the text before `headerEnd` (where "\r\n\r\n" starts); nullopt when it is not one.
std::optional<ResponseHead> parseHead(const QByteArray& raw, qsizetype headerEnd) {
  // Splitting at the line feed leaves a carriage return on each line, which the trimming below
  // removes.
  const QList<QByteArray> lines = raw.left(headerEnd).split('\n');
  const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
  if (statusLine.size() < 2 || !statusLine[0].startsWith("HTTP/1.")) return std::nullopt;
  ResponseHead head;
  bool ok = false;
  head.status = statusLine[1].toInt(&ok);
  if (!ok || head.status < 100 || head.status > 999) return std::nullopt;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon < 0) continue;
    const QByteArray name = lines[i].left(colon).trimmed().toLower();
    const QByteArray value = lines[i].mid(colon + 1).trimmed();
    if (name == "content-length") {
      bool valid = false;
      const qlonglong length = value.toLongLong(&valid);
      // An unusable length rejects the whole head, because the end of the body could not be told
      // from it.
      if (!valid || length < 0) return std::nullopt;
      head.contentLength = length;
    } else if (name == "transfer-encoding" && value.toLower().contains("chunked")) {
      head.chunked = true;
    }
  }
  return head;
}

std::optional<HttpResponse> parseResponse(const QByteArray& raw) {
  const qsizetype headerEnd = raw.indexOf("\r\n\r\n");
  if (headerEnd < 0) return std::nullopt;
  const std::optional<ResponseHead> head = parseHead(raw, headerEnd);
  if (!head) return std::nullopt;
  QByteArray body = raw.mid(headerEnd + 4);
  // Chunked framing wins when a length is given too. With neither, the body is everything received
  // up to the close.
  if (head->chunked) {
    auto decoded = dechunk(body);
    if (!decoded) return std::nullopt;
    body = *decoded;
  } else if (head->contentLength) {
    if (body.size() < *head->contentLength) return std::nullopt;  // cut short
    body.truncate(*head->contentLength);
  }
  return HttpResponse{head->status, body};
}

}  // namespace

std::optional<HttpResponse> LoopbackHttpClient::send(int64_t port, const QByteArray& method,
                                                     const QByteArray& path,
                                                     const std::optional<QByteArray>& body,
                                                     std::chrono::milliseconds timeout,
                                                     const Headers& headers, bool* delivered) {
  // Cleared before the first exit, so any failure up to the end of sendAll reports false.
  if (delivered) *delivered = false;
  // Checked before the port is narrowed to 16 bits, where 65616 would turn into port 80.
  if (port < 1 || port > 65535) return std::nullopt;
  const auto deadline = Clock::now() + timeout;
  Socket socket;
  if (socket.fd() < 0 || !connectLoopback(socket.fd(), int(port), deadline)) return std::nullopt;

  QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                       QByteArray::number(port) + "\r\nConnection: close\r\n";
  for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
  // A body that is given but empty still sends "Content-Length: 0"; without a body neither header
  // is sent.
  if (body) {
    request += "Content-Type: application/json\r\nContent-Length: " +
               QByteArray::number(body->size()) + "\r\n\r\n" + *body;
  } else {
    request += "\r\n";
  }
  if (!sendAll(socket.fd(), request, deadline)) return std::nullopt;
  if (delivered) *delivered = true;

  // The server closes the connection after its response ("Connection: close").
  QByteArray raw;
  qsizetype headerEnd = -1;
  std::optional<ResponseHead> head;
  for (;;) {
    char buffer[65536];
    const ssize_t n = ::recv(socket.fd(), buffer, sizeof buffer, 0);
    if (n > 0) {
      const qsizetype scanned = raw.size();
      raw.append(buffer, n);
      // The total counts the head and chunk framing as well as the body, hence the allowance above
      // kMaxBody.
      if (raw.size() > kMaxBody + 65536) return std::nullopt;
      // The head is read once; then only the body's length is watched.
      if (headerEnd < 0) {
        // The blank line may be split between two reads. If 100 earlier bytes end in "\r\n\r", the
        // search starts at 97 and still finds it once the last byte arrives.
        headerEnd = raw.indexOf("\r\n\r\n", std::max<qsizetype>(0, scanned - 3));
        if (headerEnd >= 0) head = parseHead(raw, headerEnd);
      }
      // A server that keeps the connection open despite "Connection: close" is not waited for
      // once its framed reply is complete.
      if (!head) continue;
      const qsizetype bodyBytes = raw.size() - headerEnd - 4;
      // For a chunked body this is only a cheap hint, as a chunk's own data can end the same way.
      // parseResponse decides, and when it fails reading goes on.
      const bool complete = head->chunked ? raw.endsWith("0\r\n\r\n")
                                          : head->contentLength && bodyBytes >= *head->contentLength;
      if (complete) {
        if (auto response = parseResponse(raw)) return response;
      }
    } else if (n == 0) {
      break;
    } else if (errno == EAGAIN || errno == EINTR) {
      // At the deadline whatever has arrived is dropped, even a body whose end only the close
      // would have marked.
      if (!waitFor(socket.fd(), POLLIN, deadline)) return std::nullopt;
    } else {
      break;  // a reset after a complete reply still counts: parse what came
    }
  }
  // The close ends a body that declared no framing; one shorter than its declared length still
  // fails here.
  return parseResponse(raw);
}

}  // namespace vm
