#pragma once
// What a window asks of the window manager and what the manager lets the person do with it, read
// with xprop as another program would: the actions the manager offers (_NET_WM_ALLOWED_ACTIONS)
// and the Motif hints every manager reads for a window's controls (_MOTIF_WM_HINTS).
#include <QProcess>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

namespace glimmerpad_test {

inline QString xpropOf(WId window, const char* property) {
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"), {"-id", QString::number(window), QString::fromLatin1(property)});
  xprop.waitForFinished(5000);
  return QString::fromUtf8(xprop.readAllStandardOutput());
}

// What the window manager lets the person do with the window.
inline QString allowedActions(WId window) { return xpropOf(window, "_NET_WM_ALLOWED_ACTIONS"); }

struct MotifHints {
  bool present = false;
  unsigned long flags = 0, functions = 0, decorations = 0;
  static constexpr unsigned long kFunctionsFlag = 1, kDecorationsFlag = 2;
  static constexpr unsigned long kAll = 1;  // in functions and decorations: all but the ones named
  static constexpr unsigned long kFunctionMaximise = 0x10, kFunctionClose = 0x20;
  static constexpr unsigned long kDecorationMaximise = 0x40;

  // Whether the hints let a manager that honours them offer maximising (no hints: it may).
  bool allowMaximise() const {
    if (!present) return true;
    auto allows = [](unsigned long set, unsigned long bit) { return (set & kAll) ? !(set & bit) : bool(set & bit); };
    const bool function = !(flags & kFunctionsFlag) || allows(functions, kFunctionMaximise);
    const bool decoration = !(flags & kDecorationsFlag) || allows(decorations, kDecorationMaximise);
    return function || decoration;
  }
  bool allowClose() const {
    if (!present || !(flags & kFunctionsFlag)) return true;
    return (functions & kAll) ? !(functions & kFunctionClose) : bool(functions & kFunctionClose);
  }
};

inline MotifHints motifHints(WId window) {
  MotifHints hints;
  const QString line = xpropOf(window, "_MOTIF_WM_HINTS");
  const int equals = line.indexOf('=');
  if (equals < 0) return hints;
  std::vector<unsigned long> values;
  for (const QString& field : line.mid(equals + 1).split(',', Qt::SkipEmptyParts)) {
    bool ok = false;
    const unsigned long value = field.trimmed().toULong(&ok, 0);
    if (!ok) return hints;
    values.push_back(value);
  }
  if (values.size() < 3) return hints;
  hints.present = true;
  hints.flags = values[0];
  hints.functions = values[1];
  hints.decorations = values[2];
  return hints;
}

// What is wrong with the controls of a window of one size (empty when nothing is): it must not
// be offered maximising, neither by the manager's actions nor by its own Motif hints, and must
// stay closable.
inline std::string oneSizeControlsFault(WId window) {
  std::string why;
  const QString actions = allowedActions(window);
  if (actions.contains(QStringLiteral("MAXIMIZE"))) why += "the window manager offers it: " + actions.toStdString();
  const MotifHints hints = motifHints(window);
  if (!hints.present) why += " no _MOTIF_WM_HINTS to leave maximising out";
  else if (hints.allowMaximise())
    why += " _MOTIF_WM_HINTS allow it: " + xpropOf(window, "_MOTIF_WM_HINTS").trimmed().toStdString();
  if (!actions.contains(QStringLiteral("_NET_WM_ACTION_CLOSE")) || !hints.allowClose())
    why += " and closing is not offered: " + actions.toStdString();
  return why;
}

}  // namespace glimmerpad_test
