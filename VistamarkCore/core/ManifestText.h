#pragma once
// Small text rules shared by the readers and writers of session manifests.
#include <QString>

namespace vm {

// Removes blanks and tabs at both ends (not line breaks or other white space): a field's value
// is the rest of its line as written.
inline QString trimBlanksAndTabs(const QString& text) {
  qsizetype begin = 0, end = text.size();
  auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

}  // namespace vm
