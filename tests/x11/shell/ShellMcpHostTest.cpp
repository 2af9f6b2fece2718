// The real application's MCP host: it takes the next port when the first of its range is
// taken, writes a private endpoint record that names it, answers there, and the status-menu
// quit path (SIGTERM) removes the record.
#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ShellProcess.h"
#include "TestEnvironment.h"
#include "agent/MCPEndpoint.h"
#include "agent/MCPLauncher.h"

namespace {

using namespace shell_test;
using glimmerpad_test::waitUntil;

// Holds 127.0.0.1:port while it lives (when nothing else holds it already).
class PortHolder {
 public:
  explicit PortHolder(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int yes = 1;  // earlier tests may leave the port in TIME_WAIT
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) ::listen(fd_, 1);
  }
  ~PortHolder() { ::close(fd_); }

 private:
  int fd_;
};

TEST(ShellMcpHost, TakesTheNextFreePortAndRemovesItsRecordAtQuit) {
  PortHolder taken(47600);  // or someone else holds it: either way the app must move on
  AppProcess app;
  ASSERT_TRUE(app.waitForStandardError("glimmerpad: running.")) << app.standardError().data();

  const QString path = glimmerpad_test::testHome() + "/.glimmerpad/mcp-endpoint.json";
  std::optional<vm::MCPEndpointInfo> record = vm::MCPEndpoint::readFile(path);
  ASSERT_TRUE(record);
  EXPECT_GT(record->port, 47600);
  EXPECT_LT(record->port, 47650);
  EXPECT_EQ(record->url, QStringLiteral("http://127.0.0.1:%1/mcp").arg(record->port));
  EXPECT_EQ(record->pid, app.pid());
  EXPECT_EQ(record->version, GLIMMERPAD_VERSION);
  EXPECT_TRUE(QDateTime::fromString(record->startedAt, Qt::ISODate).isValid()) << record->startedAt.toStdString();
  EXPECT_TRUE(record->startedAt.endsWith('Z'));
  struct stat info = {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_TRUE(app.standardError().contains("glimmerpad: MCP HTTP host on " + record->url.toUtf8() + "\n"));
  EXPECT_FALSE(app.standardError().contains(record->token.toUtf8())) << "the token is never logged";

  EXPECT_TRUE(vm::MCPLauncher::isHealthy(*record, std::chrono::seconds(2)));
  EXPECT_EQ(vm::MCPLauncher::forward(R"({"jsonrpc":"2.0","id":1,"method":"ping"})", *record, std::chrono::seconds(5)),
            R"({"id":1,"jsonrpc":"2.0","result":{}})");

  ::kill(pid_t(app.pid()), SIGTERM);
  ASSERT_TRUE(app.waitForExit());
  EXPECT_TRUE(app.exitedWithStatus(0));
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_FALSE(vm::MCPLauncher::isHealthy(*record, std::chrono::seconds(1)));
}

}  // namespace
