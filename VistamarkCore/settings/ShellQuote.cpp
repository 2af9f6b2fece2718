/*
 * Turns one argument into text that can be pasted into a shell command line.
 */
#include "settings/ShellQuote.h"

#include <algorithm>

namespace vm {

QString shellQuoted(const QString& word) {
  auto plain = [](QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           QStringLiteral("_-./,:@+=%").contains(c);
  };
  // all_of is true for an empty word, which must become '' or the argument would vanish.
  if (!word.isEmpty() && std::all_of(word.begin(), word.end(), plain)) return word;
  QString quoted = QStringLiteral("'");
  for (QChar c : word) {
    if (c == QLatin1Char('\'')) {
      // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
      quoted += QStringLiteral("'\\''");
    } else {
      quoted += c;
    }
  }
  quoted += QLatin1Char('\'');
  return quoted;
}

}  // namespace vm
