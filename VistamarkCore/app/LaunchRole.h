#pragma once
// Which of its two roles the executable plays, decided from the command line before anything
// else: the stdio MCP launcher that agent hosts start, or the single menu-bar application.
namespace vm {

enum class LaunchRole { mcpLauncher, menuBarApplication };

// `argv` is the full argument list, program path included. Only an argument equal to "--mcp"
// selects the launcher; look-alikes ("--MCP", "-mcp", "--mcp=1") do not.
LaunchRole launchRoleFor(int argc, const char* const* argv);

// Whether the application was started in the background (by an agent's launcher: the argument
// "--background"), where nobody asked to see anything: a second instance then ends quietly.
bool startedInBackground(int argc, const char* const* argv);

}  // namespace vm
