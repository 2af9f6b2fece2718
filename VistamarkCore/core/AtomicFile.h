#pragma once
// Files that other readers may open at any moment are written to a temporary file in the same
// folder and renamed into place, so a reader sees the old content or the new, never a part.
#include <QByteArray>
#include <QString>

namespace vm {

// Writes `data` to `path` atomically. `mode` applies from creation (0600 for secrets).
// Returns false, leaving any old file untouched, when the write fails; `error` then receives the
// system's reason ("No space left on device").
bool writeFileAtomically(const QString& path, const QByteArray& data, unsigned mode = 0644,
                         QString* error = nullptr);

// Writes all of `data` to the open file `fd`, going on after interrupting signals. False when a
// write fails, with errno set (ENOSPC when the file takes no more).
bool writeAllTo(int fd, const QByteArray& data);

// Creates `path` (and missing parents) with the given mode for the last component when it does
// not exist. An existing folder keeps its mode: it may be the person's own, reached through a
// link. Returns whether the folder exists afterwards.
bool ensurePrivateDirectory(const QString& path, unsigned mode = 0700);

}  // namespace vm
