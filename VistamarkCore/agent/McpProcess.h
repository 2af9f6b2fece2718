#pragma once
// The `--mcp` role of the executable: serves MCP over standard input and output.

namespace vm {

// Runs the stdio MCP road to completion and returns the process exit status.
int runMcpProcess(int argc, char** argv);

}  // namespace vm
