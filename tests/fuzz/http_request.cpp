// The loopback host's request reader on arbitrary bytes. The first byte chooses how the rest is
// cut into reads. Whatever the cuts, the reader decides as it does on the bytes in one piece
// and a request it hands on has the method and path that MCPHTTPRequest::parse finds.
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "agent/MCPHTTPRequest.h"
#include "agent/MCPHTTPRequestReader.h"

namespace {

const std::string kToken(64, 'a');
constexpr size_t kMaxBody = 4096;  // small, so that the limit is within reach
constexpr int kPort = 47600;       // the corpus names "127.0.0.1:47600"

using Reader = vm::MCPHTTPRequestReader;
using Kind = Reader::Outcome::Kind;

Reader::Outcome feed(Reader& reader, std::string_view bytes, size_t piece) {
  Reader::Outcome outcome;
  for (size_t at = 0; at < bytes.size() && outcome.kind == Kind::needMore; at += piece) {
    outcome = reader.take(bytes.substr(at, piece));
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = size_t(data[0] % 16) + 1;
  const std::string_view bytes = glimmerpad_fuzz::bytesOf(data + 1, size - 1);

  Reader whole(kToken, kMaxBody, kPort);
  const Reader::Outcome once = whole.take(bytes);
  Reader cut(kToken, kMaxBody, kPort);
  const Reader::Outcome pieces = feed(cut, bytes, piece);

  const bool same = once.kind == pieces.kind && once.status == pieces.status && once.body == pieces.body;
  if (!same) std::abort();
  if (once.kind == Kind::answer && (once.status < 200 || once.status > 599)) std::abort();

  if (pieces.kind == Kind::handle) {
    if (cut.request().method != "POST" || cut.request().path != "/mcp") std::abort();
    if (cut.takeBody().size() > kMaxBody) std::abort();
    std::optional<vm::MCPHTTPRequest> parsed = vm::MCPHTTPRequest::parse(bytes);
    if (!parsed || parsed->method != cut.request().method || parsed->path != cut.request().path ||
        parsed->headers != cut.request().headers)
      std::abort();
  }
  // Nothing more is read once it has decided.
  if (once.kind != Kind::needMore && whole.take("more").kind != Kind::needMore) std::abort();
  return 0;
}
