#include <QApplication>

#include <cstring>

#include "agent/McpProcess.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--mcp") == 0) return vm::runMcpProcess(argc, argv);
  }
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  return app.exec();
}
