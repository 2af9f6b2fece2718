#pragma once
// The endpoint record: where the application's MCP host listens and which bearer token it
// expects. Stored as JSON with exactly these six keys, all required when reading.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace vm {

struct MCPEndpointInfo {
  QString url;  // "http://127.0.0.1:<port>/mcp"
  int port = 0;
  QString token;
  int32_t pid = 0;
  QString version;
  QString startedAt;  // ISO 8601, UTC, to the second, with "Z"

  bool operator==(const MCPEndpointInfo&) const = default;

  // Indented JSON with the keys sorted.
  QByteArray encoded() const;
  // Nothing unless the bytes are a JSON object with all six keys of the right types.
  static std::optional<MCPEndpointInfo> decoded(const QByteArray& json);
};

}  // namespace vm
