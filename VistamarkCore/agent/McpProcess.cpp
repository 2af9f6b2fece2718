#include "agent/McpProcess.h"

#include <cstdio>

namespace vm {

int runMcpProcess(int, char**) {
  std::fputs("glimmerpad: starting MCP (smart launcher)\n", stderr);
  return 0;
}

}  // namespace vm
