#pragma once
// Reads one request off a connection as its bytes arrive and says what to do next. The head is
// taken line by line (at most 64 KiB, each line parsed once): a foreign origin or a wrong token
// is refused at its line; when the head ends the request is routed, and only an authorised
// "POST /mcp" has its body read (by Content-Length, or chunked; at most `maxBodyBytes`).
#include <optional>
#include <string>
#include <string_view>

#include "agent/MCPHTTPRequest.h"

namespace vm {

class MCPHTTPRequestReader {
 public:
  static constexpr size_t kMaxHeadBytes = 64 * 1024;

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

  MCPHTTPRequestReader(std::string token, size_t maxBodyBytes);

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
  std::string buffer_;  // bytes not taken yet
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
