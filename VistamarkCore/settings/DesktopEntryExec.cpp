/*
 * Turns an argument list into a desktop entry's Exec value and back. Writing has two layers: each
 * argument is quoted by itself, then the joined text gets the file's string escapes. Reading
 * undoes them in reverse order, the string escapes first over the whole value, then quotes,
 * percent signs and field codes in one scan. Field codes are dropped on reading, so a value that
 * holds them does not come back the same.
 */
#include "settings/DesktopEntryExec.h"

#include <algorithm>

namespace vm {
namespace {

const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

// An empty argument must be written as "" or it would vanish between two spaces. A percent sign
// alone does not call for quotes: 50% becomes 50%%, while $5 becomes "\$5" in quotes, and then
// "\\$5" once escapedValue() has doubled the backslash.
QString quotedArgument(const QString& argument) {
  bool needsQuotes = argument.isEmpty() ||
                     std::any_of(argument.begin(), argument.end(),
                                 [](QChar c) { return kReserved.contains(c); });
  QString text;
  for (QChar c : argument) {
    if (c == QLatin1Char('%')) {
      text += QStringLiteral("%%");
    } else if (needsQuotes && QStringLiteral("\"`$\\").contains(c)) {
      text += QLatin1Char('\\');
      text += c;
    } else {
      text += c;
    }
  }
  return needsQuotes ? QLatin1Char('"') + text + QLatin1Char('"') : text;
}

// The string escapes of a desktop entry value; the file is line-based, so line breaks must go.
QString escapedValue(const QString& value) {
  QString out;
  for (QChar c : value) {
    switch (c.unicode()) {
      case '\\': out += QStringLiteral("\\\\"); break;
      case '\n': out += QStringLiteral("\\n"); break;
      case '\t': out += QStringLiteral("\\t"); break;
      case '\r': out += QStringLiteral("\\r"); break;
      default: out += c;
    }
  }
  return out;
}

QString unescapedValue(const QString& value) {
  QString out;
  for (qsizetype i = 0; i < value.size(); ++i) {
    QChar c = value[i];
    if (c != QLatin1Char('\\') || i + 1 == value.size()) {
      out += c;
      continue;
    }
    QChar next = value[++i];
    switch (next.unicode()) {
      case 's': out += QLatin1Char(' '); break;
      case 'n': out += QLatin1Char('\n'); break;
      case 't': out += QLatin1Char('\t'); break;
      case 'r': out += QLatin1Char('\r'); break;
      case '\\': out += QLatin1Char('\\'); break;
      // An unknown escape keeps its backslash, so "\$5" stored with a single backslash still
      // reaches the quote scan intact and reads as $5.
      default: out += QLatin1Char('\\'); out += next;
    }
  }
  return out;
}

}  // namespace

QString desktopExecValue(const QStringList& arguments) {
  QStringList quoted;
  for (const QString& argument : arguments) quoted << quotedArgument(argument);
  return escapedValue(quoted.join(QLatin1Char(' ')));
}

std::optional<QStringList> desktopExecArguments(const QString& value) {
  QString text = unescapedValue(value);
  QStringList arguments;
  QString current;
  bool inArgument = false;
  bool literal = false;  // the argument holds more than field codes (which expand to nothing here)
  bool quoted = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    QChar c = text[i];
    if (quoted) {
      if (c == QLatin1Char('"')) {
        // The quote closes but the argument goes on to the next blank: "a b"c reads as a bc.
        quoted = false;
      } else if (c == QLatin1Char('\\') && i + 1 < text.size() &&
                 QStringLiteral("\"`$\\").contains(text[i + 1])) {
        current += text[++i];
      } else if (c == QLatin1Char('%')) {
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('%')) {
          current += text[++i];
        } else {
          // Inside quotes only %% is accepted; even a known field code fails the whole value.
          return std::nullopt;
        }
      } else {
        current += c;
      }
      continue;
    }
    if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
      // A lone %U leaves no argument, while "" leaves an empty one; --file=%f gives --file=
      // without a name.
      if (inArgument && literal) arguments << current;
      current.clear();
      inArgument = false;
      literal = false;
      continue;
    }
    inArgument = true;
    if (c == QLatin1Char('"')) {
      quoted = true;
      literal = true;
    } else if (c == QLatin1Char('%')) {
      if (i + 1 < text.size() && text[i + 1] == QLatin1Char('%')) {
        current += text[++i];
        literal = true;
      } else if (i + 1 < text.size() && QStringLiteral("fFuUick").contains(text[i + 1])) {
        ++i;  // a field code: the launcher fills it, nothing here
      } else {
        return std::nullopt;
      }
    } else {
      current += c;
      literal = true;
    }
  }
  if (quoted) return std::nullopt;
  if (inArgument && literal) arguments << current;
  return arguments;
}

}  // namespace vm
