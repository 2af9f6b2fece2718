#pragma once
// Numbers in timeline and manifest texts, rounded exactly as C's printf rounds them ("%.1f" of
// 0.25 is "0.2"), whatever the locale.
#include <QString>

#include <cstdio>

namespace vm {

inline QString decimalText(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  // A locale with a decimal comma would change the texts that agents parse.
  QString text = QString::fromLatin1(buffer);
  text.replace(QLatin1Char(','), QLatin1Char('.'));
  return text;
}

}  // namespace vm
