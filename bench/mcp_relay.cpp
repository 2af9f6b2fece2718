// What the relay costs: a tools/list round trip through the `--mcp` launcher and the
// application's loopback host, beside the same call served in-process by the launcher's own
// server, both over pipes as an agent host speaks to them. Prints the median of each and the
// difference; the goal is a relay that adds under 2 ms at the median. The launcher must have
// relayed every call (its standard error says so): one that fell back to serving in-process would
// add nothing.
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

#include "BenchSupport.h"
#include "agent/MCPHTTPServer.h"
#include "agent/MCPLauncher.h"
#include "agent/MCPServer.h"
#include "agent/ToolHandler.h"
#include "core/StorageManager.h"

namespace {

constexpr int kRuns = 501;
const std::string kToolsList = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";

// An MCP session over two pipes, served on a thread by `serve(inputFd, outputFd)`.
class PipeSession {
 public:
  explicit PipeSession(const std::function<void(int, int)>& serve) {
    if (::pipe(in_) != 0 || ::pipe(out_) != 0) return;
    thread_ = std::thread([this, serve] {
      serve(in_[0], out_[1]);
      ::close(out_[1]);
    });
  }
  ~PipeSession() {
    ::close(in_[1]);
    if (thread_.joinable()) thread_.join();
    ::close(in_[0]);
    ::close(out_[0]);
  }
  // Sends one line and reads one reply line; false when none comes.
  bool roundTrip(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(in_[1], text.data(), text.size()) != ssize_t(text.size())) return false;
    for (;;) {
      if (size_t end = buffer_.find('\n'); end != std::string::npos) {
        buffer_.erase(0, end + 1);
        return true;
      }
      char chunk[65536];
      ssize_t n = ::read(out_[0], chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer_.append(chunk, size_t(n));
    }
  }

 private:
  int in_[2] = {-1, -1};
  int out_[2] = {-1, -1};
  std::thread thread_;
  std::string buffer_;
};

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  ::setenv("HOME", QFile::encodeName(home.path()).constData(), 1);
  QCoreApplication app(argc, argv);

  auto server = std::make_shared<vm::MCPServer>(std::make_shared<vm::ToolHandler>(vm::StorageManager::shared()));
  const std::string token(64, 'a');
  vm::MCPHTTPServer host(server, token, 8 * 1024 * 1024, std::chrono::seconds(30));
  std::optional<int> port = host.start(47700, 50);
  if (!port) {
    std::fprintf(stderr, "bench_mcp_relay: no free port\n");
    return 1;
  }
  // As the application writes it: the launcher relays only to a host that names a live process of
  // this user started by the record's time.
  const vm::MCPEndpointInfo record{QStringLiteral("http://127.0.0.1:%1/mcp").arg(*port), *port,
                                   QString::fromStdString(token), int32_t(::getpid()), "0.1.0",
                                   QDateTime::currentDateTimeUtc().toString(Qt::ISODate)};

  vm::MCPLauncher::Environment relay;
  relay.readEndpoint = [record] { return record; };
  relay.launchApp = [] { return vm::MCPLauncher::LaunchAttempt{false, "the benchmark starts no app", {}}; };
  relay.makeServer = [server] { return server; };
  const QString diagnostics = home.filePath("launcher-stderr.txt");
  relay.errorFd = ::open(QFile::encodeName(diagnostics).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

  double relayed = -1;
  {
    PipeSession session([relay](int in, int out) mutable {
      relay.inputFd = in;
      relay.outputFd = out;
      vm::MCPLauncher::run(relay);
    });
    relayed = bench::medianMs([&] { return session.roundTrip(kToolsList); }, kRuns, true);
  }
  double inProcess = -1;
  {
    PipeSession session([server](int in, int out) { server->run(in, out); });
    inProcess = bench::medianMs([&] { return session.roundTrip(kToolsList); }, kRuns, true);
  }
  std::printf("tools/list round trip, median of %d:\n", kRuns);
  std::printf("  through the launcher and the loopback host  %7.3f ms\n", relayed);
  std::printf("  served in-process                           %7.3f ms\n", inProcess);
  std::printf("  added by the relay                          %7.3f ms\n", relayed - inProcess);
  std::printf("  alike: the same call answered by the same server object over pipes, the two one after the other\n");
  QFile said(diagnostics);
  const QByteArray launcherSaid = said.open(QIODevice::ReadOnly) ? said.readAll() : QByteArray();
  const bool relayedAll = launcherSaid.contains("proxying MCP to") && !launcherSaid.contains("in-process");
  if (!relayedAll) std::printf("  the launcher did not relay every call: %s\n", launcherSaid.trimmed().constData());
  bench::Goals goals("bench_mcp_relay");
  const bool ran = relayed >= 0 && inProcess >= 0 && relayedAll;
  goals.check("tools/list: time the relay adds (launcher and loopback host)",
              ran ? bench::format("%.3f ms", relayed - inProcess) : "not read", "< 2 ms", ran && relayed - inProcess < 2);
  return goals.exitStatus();
}
