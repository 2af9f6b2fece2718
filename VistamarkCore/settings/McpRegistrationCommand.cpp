/*
 * Joins a fixed prefix, the program word and the --mcp flag; only a known path is quoted, the
 * fallback is a plain word.
 */
#include "settings/McpRegistrationCommand.h"

#include "settings/ShellQuote.h"

namespace vm {

QString mcpProgramWord(const std::optional<QString>& executablePath) {
  return executablePath ? shellQuoted(*executablePath) : QStringLiteral("glimmerpad");
}

QString mcpRegistrationCommand(const std::optional<QString>& executablePath) {
  return QStringLiteral("claude mcp add --scope user glimmerpad -- ") + mcpProgramWord(executablePath) +
         QStringLiteral(" --mcp");
}

}  // namespace vm
