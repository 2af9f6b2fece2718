// The stdio loop over real pipes: line splitting, empty lines, order of replies, the last line
// without a line feed, a huge line, and a reader that goes away.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "agent/MCPServer.h"
#include "agent/ToolHandler.h"
#include "core/StorageManager.h"
#include "platform/fake/FakeDesktop.h"

using nlohmann::json;

namespace {

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "output must end with a line feed";
  return lines;
}

// Feeds `input` to run() through a pipe and returns everything it wrote.
std::string runWith(const std::string& input) {
  vm::FakeDesktop::install();
  vm::MCPServer server(std::make_shared<vm::ToolHandler>(vm::StorageManager::shared()));
  int in[2], out[2];
  EXPECT_EQ(::pipe(in), 0);
  EXPECT_EQ(::pipe(out), 0);
  std::thread writer([&] {
    size_t done = 0;
    while (done < input.size()) {
      ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    ::close(in[1]);
  });
  std::string output;
  std::thread reader([&] {
    char buffer[65536];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, size_t(n));
  });
  server.run(in[0], out[1]);
  ::close(out[1]);
  writer.join();
  reader.join();
  ::close(in[0]);
  ::close(out[0]);
  return output;
}

TEST(MCPServerRun, AnswersLineByLineInOrder) {
  std::string output = runWith(
      "\n"
      "{\"id\":1,\"method\":\"ping\"}\r\n"
      "\r\n"
      "   \n"
      "{\"method\":\"notifications/initialized\"}\n"
      "{\"id\":2,\"method\":\"nope\"}\n"
      "{\"id\":3,\"method\":\"ping\"}");  // no line feed at the end
  std::vector<std::string> lines = splitLines(output);
  ASSERT_EQ(lines.size(), 4u) << output;
  EXPECT_EQ(lines[0], R"({"id":1,"jsonrpc":"2.0","result":{}})");
  json blanks = json::parse(lines[1]);
  EXPECT_TRUE(blanks.at("id").is_null());
  EXPECT_EQ(blanks.at("error").at("code"), -32603);
  EXPECT_EQ(lines[2], R"({"error":{"code":-32601,"message":"Method not found: nope"},"id":2,"jsonrpc":"2.0"})");
  EXPECT_EQ(lines[3], R"({"id":3,"jsonrpc":"2.0","result":{}})");
}

TEST(MCPServerRun, EmptyInputWritesNothing) {
  EXPECT_EQ(runWith(""), "");
  EXPECT_EQ(runWith("\n\n\n"), "");
}

TEST(MCPServerRun, MessagesUpToTheLimitAreReadLongerOnesRefused) {
  const std::string head = R"({"id":1,"method":"ping","params":{"blob":")";
  const std::string tail = "\"}}";
  const size_t fill = vm::MCPServer::kMaxMessageBytes - head.size() - tail.size();
  const std::string exact = head + std::string(fill, 'x') + tail;
  ASSERT_EQ(exact.size(), size_t(8388608));
  const std::string oneMore = head + std::string(fill + 1, 'x') + tail;
  std::string output = runWith(exact + "\n" + oneMore + "\r\n" + R"({"id":2,"method":"ping"})" + "\n" +
                               oneMore);  // the last one without a line feed
  std::vector<std::string> lines = splitLines(output);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], R"({"id":1,"jsonrpc":"2.0","result":{}})");
  const std::string refused =
      R"({"error":{"code":-32603,"message":"The message is longer than 8388608 bytes."},"id":null,"jsonrpc":"2.0"})";
  EXPECT_EQ(lines[1], refused);
  EXPECT_EQ(lines[2], R"({"id":2,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(lines[3], refused);
}

TEST(MCPServerRun, StopDescriptorEndsTheLoopWhileInputStaysOpen) {
  vm::FakeDesktop::install();
  vm::MCPServer server(std::make_shared<vm::ToolHandler>(vm::StorageManager::shared()));
  int in[2], out[2], stop[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  ASSERT_EQ(::pipe(stop), 0);
  const std::string line = "{\"id\":1,\"method\":\"ping\"}\n";
  ASSERT_EQ(::write(in[1], line.data(), line.size()), ssize_t(line.size()));
  std::thread stopper([&] {
    char byte = 0;
    // Once the first reply is out, ask the loop to stop.
    char buffer[256];
    (void)!::read(out[0], buffer, sizeof buffer);
    (void)!::write(stop[1], &byte, 1);
  });
  server.run(in[0], out[1], stop[0]);  // would block for ever on the open input otherwise
  stopper.join();
  for (int fd : {in[0], in[1], out[0], out[1], stop[0], stop[1]}) ::close(fd);
}

TEST(MCPServerRun, ReaderClosingOutputEndsTheLoopQuietly) {
  vm::FakeDesktop::install();
  vm::MCPServer server(std::make_shared<vm::ToolHandler>(vm::StorageManager::shared()));
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  ::close(out[0]);  // the agent host has gone
  // Input stays open: the loop must end because of the failed write, not because input ended.
  const std::string line = "{\"id\":1,\"method\":\"ping\"}\n";
  ASSERT_EQ(::write(in[1], line.data(), line.size()), ssize_t(line.size()));
  server.run(in[0], out[1]);  // would be killed by SIGPIPE, or block, if not handled
  ::close(in[0]);
  ::close(in[1]);
  ::close(out[1]);
  SUCCEED();
}

}  // namespace
