#pragma once
// The person's own Trash as every Linux desktop shares it: a folder moved here can be listed and
// restored by the file manager or trash-cli. Only the home Trash ($XDG_DATA_HOME/Trash, else
// ~/.local/share/Trash) is used, and only by a rename on the same file system: nothing is copied,
// and a folder is never moved anywhere else.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace vm {

struct HomeTrash {
  // The Trash folder; nothing when neither XDG_DATA_HOME (absolute) nor HOME names a place.
  static std::optional<QString> location();

  struct Outcome {
    bool moved = false;
    QString error;        // why not, when not moved
    QString trashedName;  // the name inside files/ (and of the entry in info/), when moved
  };
  // Moves `path` (a file or a folder, given absolute) into the Trash. The entry in info/ is
  // written first, created exclusively, so two deletions never share a name; it is removed again
  // when the move fails. The Trash and its two folders are made (0700) when missing.
  static Outcome moveToTrash(const QString& path, const QDateTime& deletedAt = QDateTime::currentDateTime());

  // The value of an entry's Path= line for an absolute path: its bytes with every character that
  // is not unreserved in a URI, other than '/', escaped as %XX. And back.
  static QByteArray encodePath(const QString& absolutePath);
  static QString decodePath(const QByteArray& value);
};

}  // namespace vm
