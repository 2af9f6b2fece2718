#pragma once
// COMPOUND_TEXT, the ISO 2022 text type of older X clients' WM_NAME: escape sequences switch
// between character sets (Latin-1 at the start), and xterm wraps UTF-8 text in ESC % G ... ESC % @.
#include <QByteArray>
#include <QString>

namespace vm {

// The text of a COMPOUND_TEXT value, as a one-line title. Characters of a set that cannot be
// decoded become U+FFFD; tabs and line breaks become spaces; escape and direction sequences and
// every other control character never reach the text.
QString decodeCompoundText(const QByteArray& bytes);

}  // namespace vm
