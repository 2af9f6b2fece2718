#pragma once
// The name of a session: one line "**Name:** <name>" in its "SESSION.md". Neither operation
// touches files: callers read the manifest, pass its text and write the result back.
#include <QString>

#include <optional>

namespace vm {

class SessionNaming {
 public:
  // The manifest text with its name line replaced, or inserted before the first "**App:**"
  // line, or as the second line, or appended. Lines are split and joined at line feeds only.
  // A name is one line: its line breaks and other control characters become spaces.
  static QString setName(const QString& manifest, const QString& name);
  // The name from the first "**Name:**" line, trimmed of blanks and tabs; nothing when the
  // line is missing or holds no name.
  static std::optional<QString> parseName(const QString& manifest);
  // `name` with every control character and line or paragraph separator replaced by a space.
  static QString singleLine(const QString& name);
};

}  // namespace vm
