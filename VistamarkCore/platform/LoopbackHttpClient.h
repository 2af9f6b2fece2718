#pragma once
// One HTTP/1.1 request to a listener on 127.0.0.1, blocking, with one deadline for the whole
// exchange (connect, send, read). The connection is closed after the response.
#include <QByteArray>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace vm {

struct HttpResponse {
  int status = 0;
  QByteArray body;
};

class LoopbackHttpClient {
 public:
  // Largest response body accepted; a larger one counts as a failed request.
  static constexpr qsizetype kMaxBody = 64 * 1024 * 1024;

  using Headers = std::vector<std::pair<QByteArray, QByteArray>>;

  // `body` is sent with "Content-Type: application/json" when given, `headers` after the
  // standard ones. Returns nullopt on any transport failure, a port outside 1–65535, a reply
  // that is not HTTP, or the deadline. `delivered`, when given, tells whether the whole request
  // reached the server (so that it may have acted on it) even when no response came back.
  static std::optional<HttpResponse> send(int64_t port, const QByteArray& method,
                                          const QByteArray& path,
                                          const std::optional<QByteArray>& body,
                                          std::chrono::milliseconds timeout,
                                          const Headers& headers = {}, bool* delivered = nullptr);
};

}  // namespace vm
