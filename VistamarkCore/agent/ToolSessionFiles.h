#pragma once
// Reading a session folder's files for an agent: only regular files lying directly in the folder
// (never a link that could lead elsewhere), named by one plain component, and of bounded size.
#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace vm::tool_files {

// Files larger than this are not read (no file of ours comes near it).
constexpr qint64 kMaxFileBytes = 256ll * 1024 * 1024;

QString joinPath(const QString& dir, const QString& name);
// The bytes of the regular file `name` directly in `dir`; none for anything else.
std::optional<QByteArray> readFile(const QString& dir, const QString& name);
// The same for a PNG file (a name ending in ".png").
std::optional<QByteArray> readImage(const QString& dir, const QString& name);
// The file as an image item: reduced to at most 1024 pixels a side when it is larger; a file
// that small, or one that does not decode, goes out as it is.
nlohmann::json reducedImageItem(const QByteArray& png);

}  // namespace vm::tool_files
