/*
 * Hands out one bearer token and keeps the endpoint record on disk. A token comes from memory
 * first, then the secret store, then the random source, and once found stays in memory, so later
 * calls do not touch the store. Writing, reading and removing the record share only the path;
 * putting the token into a record is up to the caller.
 */
#include "agent/MCPEndpoint.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/random.h>

#include "core/AtomicFile.h"
#include "core/SessionFile.h"
#include "core/StorageManager.h"

namespace vm {

MCPEndpoint::MCPEndpoint(KeychainManager keychain, QString filePath)
    : keychain_(std::move(keychain)), filePath_(std::move(filePath)) {}

QString MCPEndpoint::defaultFilePath() {
  return StorageManager::defaultBaseDir() + QStringLiteral("/mcp-endpoint.json");
}

std::optional<QString> MCPEndpoint::randomToken() {
  unsigned char bytes[32];
  size_t filled = 0;
  // getrandom may be interrupted by a signal or return fewer bytes than asked, so the loop resumes
  // at `filled`.
  while (filled < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    filled += size_t(n);
  }
  static const char kHex[] = "0123456789abcdef";
  QString token;
  token.reserve(64);
  // High half first: byte 0xAF becomes "af".
  for (unsigned char b : bytes) {
    token += QLatin1Char(kHex[b >> 4]);
    token += QLatin1Char(kHex[b & 15]);
  }
  return token;
}

QString MCPEndpoint::token() {
  if (token_) return *token_;
  if (std::optional<QString> stored = keychain_.get(QString::fromLatin1(tokenKey))) {
    token_ = stored;
    return *token_;
  }
  return regenerateToken();
}

// When the random source fails, the old token stays as it was, both in memory and in the store.
QString MCPEndpoint::regenerateToken() {
  std::optional<QString> fresh = randomToken();
  if (!fresh) return QString();  // no token at all rather than a guessable one
  keychain_.set(*fresh, QString::fromLatin1(tokenKey));
  token_ = fresh;
  return *fresh;
}

void MCPEndpoint::write(const MCPEndpointInfo& record) const {
  ensurePrivateDirectory(QFileInfo(filePath_).absolutePath());
  writeFileAtomically(filePath_, record.encoded(), 0600);
}

std::optional<MCPEndpointInfo> MCPEndpoint::read() const { return readFile(filePath_); }

std::optional<MCPEndpointInfo> MCPEndpoint::readFile(const QString& path) {
  // The record is a few hundred bytes: anything larger, a FIFO (never waited on) or a link is
  // none.
  const SessionFile::Read file = SessionFile::readPath(path, kMaxRecordBytes);
  if (!file) return std::nullopt;
  return MCPEndpointInfo::decoded(file.bytes);
}

void MCPEndpoint::remove() const { QFile::remove(filePath_); }

}  // namespace vm
