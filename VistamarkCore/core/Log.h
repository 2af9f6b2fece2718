#pragma once
// Diagnostics: single lines starting "glimmerpad: ", written to standard error and, once the
// application has opened it, to its log file (LogFile). Tests capture them by installing a sink.
#include <QString>
#include <QStringList>

#include <functional>

namespace vm {

class Log {
 public:
  // Writes `line` plus a line feed to standard error (and to the sink, if one is set).
  // The caller includes the "glimmerpad: " prefix: a few lines of the system have another one.
  static void line(const QString& line);
  // Replaces where lines go; nullptr restores standard error alone.
  static void setSink(std::function<void(const QString&)> sink);
  // From now on every line goes to the log file at `path` as well. False when it cannot be
  // opened (lines then go where they went before).
  static bool writeToFile(const QString& path);
  // Writes `line` to the log file alone (and the sink), for lines already written to standard
  // error another way.
  static void fileLine(const QString& line);
  // Text from outside (a window title, an application's name) as it goes into a line: one line,
  // at most kExcerptChars characters, cut with "…".
  static QString excerpt(const QString& text);
  static constexpr qsizetype kExcerptChars = 300;
  // No line is longer: the rest is cut with a note of how much was left out.
  static constexpr qsizetype kMaxLineChars = 4096;
};

// Collects log lines for as long as it lives (tests).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  QStringList lines() const;
  bool contains(const QString& line) const { return lines().contains(line); }

 private:
  struct State;
  State* state_;
};

}  // namespace vm
