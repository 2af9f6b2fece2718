#pragma once
// Reads one request off a connection as its bytes arrive and says what to do next. The head is
// taken line by line (at most 64 KiB, each line parsed once): a foreign origin, a `Host` other
// than this host's own loopback names, or a wrong token is refused at its line; when the head
// ends the request is routed, and only an authorised "POST /mcp" has its body read (exactly
// Content-Length bytes, or chunked; at most `maxBodyBytes`). The same bytes get the same answer
// however they are cut into reads.
#include <optional>
#include <string>
#include <string_view>

#include "agent/MCPHTTPRequest.h"

namespace vm {

class MCPHTTPRequestReader {
 public:
  static constexpr size_t kMaxHeadBytes = 64 * 1024;
  // A chunk's size line with its extensions, CRLF not counted.
  static constexpr size_t kMaxChunkLineBytes = 4096;

  struct Outcome {
    enum class Kind {
      needMore,  // wait for more bytes
      answer,    // send this response and read nothing more
      handle,    // a complete "/mcp" message: takeBody()
    };
    Kind kind = Kind::needMore;
    int status = 0;
    const char* contentType = "text/plain";
    std::string body;
    // Send "100 Continue" now: the client waits for it before sending its body.
    bool sendContinue = false;
  };

  // `port`: the port the host listens on, which a request's `Host` must name.
  MCPHTTPRequestReader(std::string token, size_t maxBodyBytes, int port);

  // Whether `host` (a `Host` header's value) names this host: "127.0.0.1", "localhost" or
  // "[::1]" with `port`. Anything else may be a page that a rebound name led to loopback.
  static bool isOwnHost(std::string_view host, int port);

  Outcome take(std::string_view bytes);
  // The answer when the peer has finished sending (or the connection failed) before the
  // request was complete.
  static Outcome peerFinished();
  // The message of a request whose outcome was `handle`.
  std::string takeBody();
  const MCPHTTPRequest& request() const { return request_; }

 private:
  enum class Framing { length, chunked };

  bool takeHeadLines(Outcome& outcome);
  bool unreadableHead();
  Outcome route();
  Outcome takeBodyBytes();
  bool takeChunks();
  static Outcome answer(int status, const char* contentType, std::string body);

  std::string token_;
  size_t maxBodyBytes_;
  int port_;
  std::string buffer_;  // bytes not taken yet
  // Where in `buffer_` the search for the end of an unfinished line (of the head, or a chunk's
  // size line) goes on; and, for trailers, from the start of the last chunk's line.
  size_t unscannedFrom_ = 0;
  size_t trailersScanned_ = 0;
  MCPHTTPRequest request_;
  bool requestLineTaken_ = false;
  bool headDone_ = false;
  bool headUnreadable_ = false;  // waits for the peer to finish, then 400
  size_t headBytes_ = 0;
  Framing framing_ = Framing::length;
  long long contentLength_ = 0;
  std::string body_;
  bool lastChunkSeen_ = false;
  bool answered_ = false;
};

}  // namespace vm
