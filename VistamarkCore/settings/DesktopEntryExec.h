#pragma once
// The Exec= value of a desktop entry file, quoted and read back by the Desktop Entry rules:
// arguments with reserved characters go in double quotes with ", `, $ and \ escaped, then the
// whole value gets the string escapes of the file format (\\, \n, \t, \r, \s) and % becomes %%.
#include <QString>
#include <QStringList>

#include <optional>

namespace vm {

// The value to write after "Exec=" for this program and its arguments.
QString desktopExecValue(const QStringList& arguments);

// The program and arguments of a stored Exec= value (after the "="); nothing when the value
// breaks the quoting rules (an unclosed quote, a field code we do not know).
std::optional<QStringList> desktopExecArguments(const QString& value);

}  // namespace vm
