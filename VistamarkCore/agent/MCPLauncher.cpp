#include "agent/MCPLauncher.h"


#include <QDateTime>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "agent/AppLauncher.h"
#include "agent/AppLoss.h"
#include "agent/LoopbackUrl.h"
#include "agent/MCPEndpoint.h"
#include "agent/MCPHTTPRequest.h"
#include "agent/MCPServer.h"
#include "agent/ToolHandler.h"
#include "core/Log.h"
#include "core/StorageManager.h"
#include "platform/FileLocks.h"
#include "platform/ListenerOwners.h"
#include "platform/ProcessIdentity.h"
#include "agent/LoopbackHttpClient.h"

namespace vm::MCPLauncher {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The same limit as in-process serving (the host takes a body of this size besides its head).
constexpr size_t kMaxLineBytes = MCPServer::kMaxMessageBytes;
// The pipe size asked for on output: 1 MiB, what an unprivileged process may ask by default.
constexpr int kReplyPipeBytes = 1 << 20;

void diagnose(const Environment& environment, const std::string& text) {
  std::string line = text + "\n";
  (void)!::write(environment.errorFd, line.data(), line.size());
  if (environment.log) environment.log(text);
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd waiter{fd, POLLOUT, 0};
      ::poll(&waiter, 1, -1);
      continue;
    }
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Lines of the input, each without its terminator; a line longer than the limit is skipped
// as it streams in and reported as such.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  enum class Result { line, tooLong, end };
  Result next(std::string& line) {
    for (;;) {
      size_t newline = buffer_.find('\n', scanned_);
      if (newline != std::string::npos) {
        const bool tooLong = skipping_ || newline > kMaxLineBytes;
        line.assign(buffer_, 0, tooLong ? 0 : newline);
        buffer_.erase(0, newline + 1);
        scanned_ = 0;
        skipping_ = false;
        if (tooLong) return Result::tooLong;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return Result::line;
      }
      if (buffer_.size() > kMaxLineBytes) {
        buffer_.clear();
        skipping_ = true;
      }
      scanned_ = buffer_.size();
      if (!readMore()) {
        if (skipping_) {
          skipping_ = false;
          return Result::tooLong;
        }
        if (buffer_.empty()) return Result::end;
        line.swap(buffer_);  // the last line may lack its line feed
        buffer_.clear();
        scanned_ = 0;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return Result::line;
      }
    }
  }

 private:
  bool readMore() {
    char chunk[65536];
    for (;;) {
      ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n > 0) {
        buffer_.append(chunk, size_t(n));
        return true;
      }
      if (n == 0) return false;
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd waiter{fd_, POLLIN, 0};
        ::poll(&waiter, 1, -1);
        continue;
      }
      return false;
    }
  }

  int fd_;
  std::string buffer_;
  size_t scanned_ = 0;
  bool skipping_ = false;
};

// Serves the rest of the input in this process.
void serveInProcess(const Environment& environment) {
  environment.makeServer()->run(environment.inputFd, environment.outputFd);
}

// The JSON-RPC error that answers a request the application got and never answered: it may have
// been carried out (a recording may be running), so it is not served again here. `appEnded`: the
// application ended meanwhile, rather than taking longer than the wait.
std::optional<std::string> outcomeUnknownReply(const std::string& line, bool appEnded) {
  nlohmann::json message = nlohmann::json::parse(line, nullptr, false);
  if (!message.is_object() || !message.contains("id") || !message.contains("method")) return std::nullopt;
  return MCPServer::serialize(MCPServer::jsonRpcError(
      message["id"], -32603,
      appEnded ? "The Glimmerpad app ended while it handled this request; it may have been carried out before "
                 "it ended. Check its effect (for example with poll_recording) before sending it again."
               : "The Glimmerpad app did not answer this request in time; whether it was carried out "
                 "is unknown. Check its effect (for example with poll_recording) before sending it "
                 "again."));
}

// A capture's reply line is several hundred KiB, many times a pipe's usual 64 KiB: with room for
// a whole line in the pipe, the reply goes out in one write instead of waiting for the reader to
// take each piece. Best effort: a file, a terminal or a refusal keeps what it has.
void widenOutputPipe(int fd) {
  if (::fcntl(fd, F_GETPIPE_SZ) >= kReplyPipeBytes) return;
  (void)::fcntl(fd, F_SETPIPE_SZ, kReplyPipeBytes);
}

std::string secondsText(std::chrono::milliseconds wait) {
  const long long ms = wait.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100) + " s";
}

void diagnoseUnavailable(const Environment& environment, const std::string& why) {
  diagnose(environment, "glimmerpad: app host unavailable (" + why + ") — serving MCP in-process");
}

bool appRuns(const Environment& environment) { return environment.appRunning && environment.appRunning(); }

// Polls for a record whose host is healthy until `wait` has passed or the started program has
// ended (`ended` says why, into `why`). A started program that ends while an application runs
// met that one's single-instance lock (two launchers started one at the same moment): the
// running one's host is waited for instead.
std::optional<MCPEndpointInfo> waitForHost(const Environment& environment, std::chrono::milliseconds wait,
                                           std::function<std::optional<std::string>()> ended, std::string* why) {
  const SteadyClock::time_point end = SteadyClock::now() + wait;
  for (;;) {
    if (std::optional<MCPEndpointInfo> endpoint = environment.readEndpoint()) {
      if (isHealthy(*endpoint, environment.timing.pollHealthCheck)) return endpoint;
    }
    if (ended) {
      if (std::optional<std::string> gone = ended()) {
        if (!appRuns(environment)) {
          if (why) *why = *gone;
          return std::nullopt;
        }
        ended = nullptr;
      }
    }
    if (SteadyClock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::min<SteadyClock::duration>(environment.timing.pollInterval,
                                                                 std::max<SteadyClock::duration>(end - SteadyClock::now(), {})));
  }
}

// Whether two records name one application run: its process and the time its host started. A
// record of the same run with another port or token is still that application.
bool sameApp(const MCPEndpointInfo& a, const MCPEndpointInfo& b) { return a.pid == b.pid && a.startedAt == b.startedAt; }

bool appAlive(const Environment& environment, const MCPEndpointInfo& record) {
  return environment.appAlive ? environment.appAlive(record) : appRuns(environment);
}

// Starts the application as at the launcher's own start (or, when one runs already, waits for
// its host instead of starting a second one that would only meet its lock). The record of a
// host that answers; otherwise why there is none, in `why`.
std::optional<MCPEndpointInfo> startAndWait(const Environment& environment, std::string& why) {
  const std::chrono::milliseconds wait = environment.timing.launchWait;
  if (appRuns(environment)) {
    diagnose(environment, "glimmerpad: app is running; waiting for its MCP host…");
    std::optional<MCPEndpointInfo> endpoint = waitForHost(environment, wait, {}, nullptr);
    if (!endpoint) why = "the running app's MCP host did not answer within " + secondsText(wait);
    return endpoint;
  }
  diagnose(environment, "glimmerpad: launching app for shared-state MCP…");
  const LaunchAttempt attempt = environment.launchApp ? environment.launchApp() : LaunchAttempt{};
  if (!attempt.started) {
    why = attempt.failure.empty() ? "the app could not be started" : attempt.failure;
    return std::nullopt;
  }
  std::optional<MCPEndpointInfo> endpoint = waitForHost(environment, wait, attempt.ended, &why);
  if (!endpoint && why.empty()) why = "the app's MCP host did not answer within " + secondsText(wait);
  return endpoint;
}

// What became of the application a relay could not reach: still there (busy, or refusing), or
// lost: it quit, it ended without quitting, or another application's record has taken the place
// of its own.
enum class Fate { there, quit, ended, replaced };

// An application that removed its record is quitting: it is given the launch wait to finish
// (saving a recording) before it counts as still there.
Fate fateOf(const Environment& environment, const MCPEndpointInfo& used) {
  std::optional<MCPEndpointInfo> now = environment.readEndpoint();
  if (now && !sameApp(*now, used)) return Fate::replaced;
  if (!appAlive(environment, used)) return now ? Fate::ended : Fate::quit;
  if (now) return Fate::there;
  const SteadyClock::time_point end = SteadyClock::now() + environment.timing.launchWait;
  while (SteadyClock::now() < end) {
    std::this_thread::sleep_for(environment.timing.pollInterval);
    now = environment.readEndpoint();
    if (now && !sameApp(*now, used)) return Fate::replaced;
    if (!appAlive(environment, used)) return Fate::quit;
  }
  return Fate::there;
}

AppLoss::How howLost(Fate fate) {
  return fate == Fate::quit ? AppLoss::How::quit : fate == Fate::ended ? AppLoss::How::endedUnexpectedly
                                                                      : AppLoss::How::replaced;
}

const char* lossLine(Fate fate) {
  switch (fate) {
    case Fate::quit: return "glimmerpad: the app quit; starting it again";
    case Fate::ended: return "glimmerpad: the app ended unexpectedly; starting it again";
    default: return "glimmerpad: another app has taken the place of the one this session used";
  }
}

// The request that stops a recording served here.
const std::string kStopHere =
    R"({"jsonrpc":"2.0","id":"glimmerpad-launcher","method":"tools/call","params":{"name":"stop_recording","arguments":{}}})";

// Relays lines until input ends, starting from `endpoint` or, without one, from in-process
// serving. While the application does not answer, lines are served in this process; each next
// line first looks for the application again (its record may be new), so a session goes back
// to the state it shares with the person as soon as it can. Each line also follows the record:
// when it names another application than the one this session used (restarted by the person or
// by another session), the lines go there. An application that is gone is looked for (or started
// again) once, and the first reply after that carries a note saying what was lost.
class RelaySession {
 public:
  RelaySession(const Environment& environment, std::optional<MCPEndpointInfo> endpoint)
      : environment_(environment), current_(std::move(endpoint)) {}

  void run() {
    if (current_) diagnose(environment_, "glimmerpad: proxying MCP to " + current_->url.toStdString());
    widenOutputPipe(environment_.outputFd);
    LineReader reader(environment_.inputFd);
    std::string line;
    for (;;) {
      LineReader::Result result = reader.next(line);
      if (result == LineReader::Result::end) return;
      if (result == LineReader::Result::tooLong) {
        // Answered as in-process serving answers it, whichever path this session takes.
        if (!send(MCPServer::serialize(MCPServer::oversizedMessageReply()), {})) return;
        continue;
      }
      if (line.empty()) continue;
      if (current_) followRecord();
      else lookForAppAgain();
      std::optional<bool> relayed = relayLine(line);
      if (!relayed) return;  // the output is gone
      if (*relayed) continue;
      if (!inProcess_) inProcess_ = environment_.makeServer();
      if (std::optional<std::string> answer = inProcess_->replyText(line)) {
        hereRecordings_.observe(line, *answer);
        if (!send(std::move(*answer), line)) return;
      }
    }
  }

 private:
  bool send(std::string reply, const std::string& request) {
    bool noted = false;
    if (note_) {
      if (std::optional<std::string> withNote = AppLoss::withNote(reply, request, *note_)) {
        reply = std::move(*withNote);
        note_.reset();
        standIn_.reset();
        noted = true;
      }
    }
    // The session's own recording, lost with its application, is spoken of when the session
    // next asks after it (unless the note just did).
    if (unspokenLoss_ && AppLoss::asksAfterRecording(request)) {
      if (!noted) {
        if (std::optional<std::string> told = AppLoss::withLostRecording(reply, request, *unspokenLoss_))
          reply = std::move(*told);
      }
      unspokenLoss_.reset();
    }
    reply.push_back('\n');
    return writeAll(environment_.outputFd, reply);
  }

  void addNote(const QString& text) { note_ = note_ ? *note_ + QStringLiteral("\n\n") + text : text; }

  // While relaying: a record that names another application than this session's (restarted by
  // the person or by another session) is followed once its host answers. A new record of the
  // same application is simply taken.
  void followRecord() {
    std::optional<MCPEndpointInfo> now = environment_.readEndpoint();
    if (!now || *now == *current_) return;
    if (sameApp(*now, *current_)) {
      current_ = now;
      return;
    }
    if (isHealthy(*now, environment_.timing.pollHealthCheck)) lose(Fate::replaced, *current_);
  }

  // While serving here: the application is looked for again (its record may be new).
  void lookForAppAgain() {
    std::optional<MCPEndpointInfo> again = environment_.readEndpoint();
    if (!again || (again == failed_ && !failedUnanswered_) || !isHealthy(*again, environment_.timing.pollHealthCheck))
      return;
    current_ = again;
    diagnose(environment_, "glimmerpad: app host answers again — proxying MCP to " + current_->url.toStdString());
    // A note not yet given that the replies come from a stand-in is no longer true.
    if (note_ && standIn_) note_ = AppLoss::noteText(standIn_->how, {}, standIn_->recording);
    standIn_.reset();
    stopRecordingHere();
  }

  // A recording this process started while no application answered does not run on beside the
  // application: it is stopped (and saved) here, and the next reply says so.
  void stopRecordingHere() {
    if (!inProcess_ || !hereRecordings_.sessionId()) return;
    const QString id = *hereRecordings_.sessionId();
    const std::optional<std::string> reply = inProcess_->replyText(kStopHere);
    hereRecordings_.forget();
    const nlohmann::json stopped = nlohmann::json::parse(reply.value_or(""), nullptr, false);
    const bool saved = stopped.is_object() && stopped.contains("result") && stopped["result"].is_object() &&
                       !stopped["result"].value("isError", false);
    const QString path = sessionsPath() + QLatin1Char('/') + id;
    diagnose(environment_, "glimmerpad: stopped the recording served here (session " + id.toStdString() +
                               ") as the app answers again");
    addNote(QStringLiteral("Note: the Glimmerpad app answers again, and requests go to it from here on. The "
                           "recording this session started while the app could not be reached (session ") +
            id + (saved ? QStringLiteral(") was stopped and saved in ") + path + QLatin1Char('.')
                        : QStringLiteral(") was stopped, but not all of it was saved; its files are in ") + path +
                              QLatin1Char('.')));
  }

  QString sessionsPath() const { return environment_.sessionsDir ? environment_.sessionsDir() : QString(); }

  // The application this session used is lost (`fate`): the one that answers now is found, or
  // started as at the launcher's own start, and the next reply says what was lost.
  void lose(Fate fate, const MCPEndpointInfo& used) {
    const std::optional<QString> toldOf = recordings_.sessionId();
    const std::optional<AppLoss::LostRecording> recording = AppLoss::lostRecording(sessionsPath(), toldOf);
    unspokenLoss_ = toldOf ? std::optional(AppLoss::describe(sessionsPath(), *toldOf)) : std::nullopt;
    recordings_.forget();
    diagnose(environment_, lossLine(fate));
    std::string why;
    std::optional<MCPEndpointInfo> now = environment_.readEndpoint();
    if (now && !sameApp(*now, used) && isHealthy(*now, environment_.timing.pollHealthCheck)) {
      current_ = now;
    } else {
      current_ = startAndWait(environment_, why);
    }
    if (current_) {
      failed_.reset();
      diagnose(environment_, "glimmerpad: proxying MCP to " + current_->url.toStdString());
    } else {
      diagnoseUnavailable(environment_, why);
      standIn_ = Loss{howLost(fate), recording};
    }
    addNote(AppLoss::noteText(howLost(fate), QString::fromStdString(why), recording));
  }

  // Relays `line`: true when it was answered (or needs no answer), false when it is to be served
  // here, nothing when the output is gone.
  std::optional<bool> relayLine(const std::string& line) {
    bool lostOnce = false;
    while (current_) {
      RelayOutcome outcome = relay(line, *current_, environment_.timing.relay);
      if (outcome.reply) {
        if (outcome.reply->empty()) return true;  // 202: a notification
        recordings_.observe(line, *outcome.reply);
        // A new recording started: the lost one is no more what the session asks after.
        if (recordings_.sessionId() && AppLoss::toolCalled(line) == "start_recording") unspokenLoss_.reset();
        if (!send(std::move(*outcome.reply), line)) return std::nullopt;
        return true;
      }
      const MCPEndpointInfo used = *current_;
      failed_ = current_;
      failedUnanswered_ = outcome.mayHaveRun;
      current_.reset();
      const Fate fate = lostOnce ? Fate::there : fateOf(environment_, used);
      if (fate == Fate::there) {
        diagnose(environment_, "glimmerpad: host unreachable — falling back in-process");
      } else {
        lostOnce = true;
        lose(fate, used);
      }
      if (outcome.mayHaveRun) {
        // The application took the request: it may have carried it out, so it is not run again.
        if (std::optional<std::string> error = outcomeUnknownReply(line, fate != Fate::there)) {
          if (!send(*error, line)) return std::nullopt;
        }
        return true;
      }
      // Otherwise the application never got it: relayed to the new one, or served here.
    }
    return false;
  }

  const Environment& environment_;
  std::optional<MCPEndpointInfo> current_;  // nothing while serving in-process
  // The record whose relay failed last, and whether it failed for want of an answer (a stalled
  // application, worth asking again) rather than a refusal (worth asking only once it changes,
  // e.g. the application restarted with a new record).
  std::optional<MCPEndpointInfo> failed_;
  bool failedUnanswered_ = false;
  std::shared_ptr<MCPServer> inProcess_;
  AppLoss::RecordingTracker recordings_;      // of the application's replies
  AppLoss::RecordingTracker hereRecordings_;  // of the replies served here
  std::optional<QString> note_;               // waits for a reply that can carry it
  // The recording this session had started in an application that is gone, until the session
  // asks after its recording.
  std::optional<AppLoss::LostRecording> unspokenLoss_;
  // The loss the pending note tells of while its replies come from this process.
  struct Loss {
    AppLoss::How how;
    std::optional<AppLoss::LostRecording> recording;
  };
  std::optional<Loss> standIn_;
};

void proxyLoop(const Environment& environment, std::optional<MCPEndpointInfo> endpoint) {
  RelaySession(environment, std::move(endpoint)).run();
}

}  // namespace

Environment processEnvironment(int inputFd, int outputFd, StorageManager& storage) {
  Environment environment;
  environment.inputFd = inputFd;
  environment.outputFd = outputFd;
  const QString path = MCPEndpoint::defaultFilePath();
  environment.readEndpoint = [path] { return MCPEndpoint::readFile(path); };
  environment.launchApp = [] {
    AppLauncher::Launch launch = AppLauncher::launch();
    LaunchAttempt attempt{launch.started, launch.failure.toStdString(), {}};
    if (launch.exitReport >= 0) {
      // Closed when the last copy of the check goes.
      std::shared_ptr<int> report(new int(launch.exitReport), [](int* fd) {
        ::close(*fd);
        delete fd;
      });
      attempt.ended = [report]() -> std::optional<std::string> {
        if (std::optional<int> status = AppLauncher::endedStatus(*report)) return AppLauncher::endedText(*status).toStdString();
        return std::nullopt;
      };
    }
    return attempt;
  };
  environment.sessionsDir = [&storage] { return storage.sessionsDir(); };
  // The application's single-instance lock (".gui.lock" in the default data folder), held by a
  // process of this user running this program: another user's hold on it, or a descriptor a
  // process inherited from an application that has ended, is no application of ours.
  environment.appRunning = [program = currentProgram()] {
    return isFileLockHeldByProgram(StorageManager::defaultBaseDir() + "/.gui.lock", ::getuid(), program);
  };
  environment.appAlive = [](const MCPEndpointInfo& record) {
    return isProcessOf(pid_t(record.pid), ::getuid(), QDateTime::fromString(record.startedAt, Qt::ISODate));
  };
  // In the log file each line names its launcher: several agents' sessions may write there.
  environment.log = [suffix = " (--mcp " + std::to_string(::getpid()) + ")"](const std::string& line) {
    Log::fileLine(QString::fromStdString(line + suffix));
  };
  environment.makeServer = [&storage] {
    return std::make_shared<MCPServer>(std::make_shared<ToolHandler>(storage));
  };
  return environment;
}

MCPLaunchAction decideInitial(const std::optional<MCPEndpointInfo>& endpoint, bool healthy) {
  return endpoint && healthy ? MCPLaunchAction::proxy : MCPLaunchAction::launchThenProxy;
}

MCPLaunchAction decideAfterLaunch(const std::optional<MCPEndpointInfo>& endpoint, bool healthy) {
  return endpoint && healthy ? MCPLaunchAction::proxy : MCPLaunchAction::inProcess;
}

// Whether every listener that a connection to 127.0.0.1:port can reach is ours: another user
// could have bound it first, and must see neither the requests nor the token in them. Listeners
// of others on other addresses (127.0.0.2, ::1) never see our connections and do not count.
bool servedByUs(int port) {
  std::vector<uid_t> owners = listenerOwnersReachingLoopback(port);
  if (owners.empty()) return false;
  for (uid_t owner : owners) {
    if (owner != ::getuid()) return false;
  }
  return true;
}

bool isHealthy(const MCPEndpointInfo& endpoint, std::chrono::milliseconds timeout) {
  std::optional<LoopbackUrl> url = LoopbackUrl::parse(endpoint.url.toStdString());
  if (!url || !servedByUs(url->port)) return false;
  std::optional<HttpResponse> response = LoopbackHttpClient::send(url->port, "GET", "/health", std::nullopt, timeout);
  if (!response || response->status != 200) return false;
  const nlohmann::json body = nlohmann::json::parse(response->body.toStdString(), nullptr, false);
  if (!body.is_object() || body.value("server", nlohmann::json()) != "glimmerpad") return false;
  const nlohmann::json pid = body.value("pid", nlohmann::json());
  if (!pid.is_number_integer() || pid.get<int64_t>() != endpoint.pid) return false;
  return isProcessOf(pid_t(endpoint.pid), ::getuid(), QDateTime::fromString(endpoint.startedAt, Qt::ISODate));
}

std::optional<std::string> forward(const std::string& line, const MCPEndpointInfo& endpoint,
                                   std::chrono::milliseconds timeout) {
  return relay(line, endpoint, timeout).reply;
}

RelayOutcome relay(const std::string& line, const MCPEndpointInfo& endpoint, std::chrono::milliseconds timeout) {
  // The token goes only to a loopback url served by our own user.
  std::optional<LoopbackUrl> url = LoopbackUrl::parse(endpoint.url.toStdString());
  if (!url || !servedByUs(url->port)) return {};
  bool delivered = false;
  std::optional<HttpResponse> response = LoopbackHttpClient::send(
      url->port, "POST", QByteArray::fromStdString(url->path), QByteArray::fromStdString(line), timeout,
      {{"Authorization", "Bearer " + endpoint.token.toUtf8()}}, &delivered);
  // Any answer of the host's own (401, 413, ...) means it did not take the message on.
  if (!response) return {std::nullopt, delivered};
  if (response->status == 202) return {std::string(), false};
  if (response->status != 200) return {};
  std::string body = response->body.toStdString();
  // A 200 whose body is not UTF-8 was carried out, but its reply cannot be passed on.
  if (!isValidUtf8(body)) return {std::nullopt, true};
  return {std::move(body), false};
}

std::optional<MCPEndpointInfo> waitForEndpoint(const Environment& environment,
                                               std::chrono::milliseconds wait) {
  return waitForHost(environment, wait, {}, nullptr);
}

void run(const Environment& environment) {
  std::optional<MCPEndpointInfo> endpoint = environment.readEndpoint();
  const bool healthy = endpoint && isHealthy(*endpoint, environment.timing.firstHealthCheck);

  if (decideInitial(endpoint, healthy) == MCPLaunchAction::proxy) {
    if (std::optional<MCPEndpointInfo> current = environment.readEndpoint()) {
      proxyLoop(environment, *current);
    } else {
      serveInProcess(environment);  // the record vanished: silently in-process
    }
    return;
  }

  std::string why;
  std::optional<MCPEndpointInfo> launched = startAndWait(environment, why);
  if (decideAfterLaunch(launched, launched.has_value()) == MCPLaunchAction::proxy) {
    proxyLoop(environment, *launched);
    return;
  }
  // Served here for now; an application that comes up later is found again by the next lines.
  diagnoseUnavailable(environment, why);
  proxyLoop(environment, std::nullopt);
}

}  // namespace vm::MCPLauncher
