#pragma once
// A loopback host around a real MCP server over the fake desktop, on a port of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>

#include "agent/MCPHTTPServer.h"
#include "agent/MCPServer.h"
#include "agent/ToolHandler.h"
#include "core/StorageManager.h"
#include "platform/fake/FakeDesktop.h"

namespace bridge_test {

inline const std::string kToken(64, 'a');

// A port base away from the application's range, different for each test process.
inline int randomPortBase() {
  static std::mt19937 generator{std::random_device{}()};
  return std::uniform_int_distribution<int>(20000, 40000)(generator);
}

class HostFixture : public ::testing::Test {
 protected:
  void startHost(vm::MCPHTTPServer::Limits limits = {},
                 std::chrono::milliseconds connectionTimeout = std::chrono::seconds(30),
                 size_t maxRequestBytes = 8 * 1024 * 1024) {
    desktop_ = vm::FakeDesktop::install();
    desktop_->addDisplay(1, QRectF(0, 0, 640, 480));
    server_ = std::make_shared<vm::MCPServer>(std::make_shared<vm::ToolHandler>(vm::StorageManager::shared()));
    host_ = std::make_unique<vm::MCPHTTPServer>(server_, kToken, maxRequestBytes, connectionTimeout, limits);
    std::optional<int> port = host_->start(randomPortBase(), 50);
    ASSERT_TRUE(port);
    port_ = *port;
  }

  std::shared_ptr<vm::FakeDesktop> desktop_;
  std::shared_ptr<vm::MCPServer> server_;
  std::unique_ptr<vm::MCPHTTPServer> host_;
  int port_ = 0;
};

}  // namespace bridge_test
