#pragma once
// The shell command that registers our MCP server with Claude Code, as Settings and the set-up
// wizard show and copy it. The program is shell-quoted, so a path with spaces or quotes pastes
// as one word and runs nothing else.
#include <QString>

#include <optional>

namespace vm {

// The program as the command names it: the quoted path, or "glimmerpad" when it is not known.
QString mcpProgramWord(const std::optional<QString>& executablePath);
// "claude mcp add --scope user glimmerpad -- <program> --mcp".
QString mcpRegistrationCommand(const std::optional<QString>& executablePath);

}  // namespace vm
