#pragma once
// The owner of the MCP host's bearer token and of the endpoint file through which `--mcp`
// processes find the running application.
//
// The token is 64 lower-case hexadecimal characters from the system's random source, kept in
// the secret store so it survives restarts. When the store cannot keep it, the token of this
// run lives only in memory and in the endpoint file, which is private to the user (0600 from
// the moment it is created). The token is never logged.
#include <QString>

#include <optional>

#include "agent/KeychainManager.h"
#include "core/MCPEndpointInfo.h"

namespace vm {

class MCPEndpoint {
 public:
  static constexpr int defaultPort = 47600;
  static constexpr const char* tokenKey = "mcpHttpToken";
  // The secret store service of the application's items.
  static constexpr const char* keychainService = "glimmerpad";

  // `filePath`: where the record lives (defaultFilePath() in the application).
  MCPEndpoint(KeychainManager keychain, QString filePath);

  // The stored token, or a new one that is stored (the outcome of storing does not matter:
  // the same token is returned for the rest of this object's life). Empty only when the
  // random source failed.
  QString token();
  // A new token in place of the old one.
  QString regenerateToken();

  const QString& fileURL() const { return filePath_; }
  // Best effort: creates the folder, writes the file atomically with mode 0600.
  void write(const MCPEndpointInfo& record) const;
  std::optional<MCPEndpointInfo> read() const;
  void remove() const;

  // "mcp-endpoint.json" in ".glimmerpad" in the home folder, whatever data folder Settings
  // names.
  static QString defaultFilePath();
  // The record at `path`: only a regular file (not a link, never a FIFO waited on) of at most
  // kMaxRecordBytes; anything else reads as no record.
  static std::optional<MCPEndpointInfo> readFile(const QString& path);
  static constexpr int64_t kMaxRecordBytes = 64 * 1024;
  // 32 random bytes as 64 lower-case hexadecimal digits; nothing when the source fails.
  static std::optional<QString> randomToken();

 private:
  KeychainManager keychain_;
  QString filePath_;
  std::optional<QString> token_;
};

}  // namespace vm
