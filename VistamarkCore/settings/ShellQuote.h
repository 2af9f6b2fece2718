#pragma once
// Quoting for a POSIX shell: a word that the shell reads back as exactly one argument, with no
// expansion of any kind.
#include <QString>

namespace vm {

// The word unchanged when it holds only characters no shell treats specially; otherwise the
// word in single quotes, each single quote in it written as '\''.
QString shellQuoted(const QString& word);

}  // namespace vm
