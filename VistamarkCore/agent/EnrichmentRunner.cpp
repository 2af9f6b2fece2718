/*
 * Runs the Python enrichment script, once for a session or as a daemon that is asked over loopback
 * HTTP. Both ways find the script and an interpreter from a Surroundings value, checking owner and
 * write permissions, and share one command line builder and environment. The public coroutines
 * move blocking work to the Qt thread pool and await its future. startDaemon() yields the port
 * that isDaemonHealthy(), daemonDescribe() and daemonCrop() take, and readDaemonInfo() gets one
 * from a record file. Daemon failures come back as empty values or false, while runEnrichment()
 * rethrows what its worker threw.
 */
#include "agent/EnrichmentRunner.h"

#include "platform/ThreadName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent/QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <cerrno>
#include <csignal>
#include <climits>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/JsonReading.h"
#include "core/Log.h"
#include "core/StorageManager.h"
#include "platform/ChildProcess.h"
#include "agent/LoopbackHttpClient.h"

namespace vm {
namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr auto kHealthTimeout = std::chrono::seconds(2);
constexpr auto kRequestTimeout = std::chrono::seconds(120);
// Paces two polling loops: the wait for a child whose output has ended, and the wait for one that
// was sent SIGTERM.
constexpr auto kEmptyReadPause = std::chrono::milliseconds(100);
constexpr auto kTerminateGrace = std::chrono::seconds(2);
constexpr int kMaxJsonDepth = 64;
const QString kScriptName = QStringLiteral("enrich_session.py");

std::optional<QString> environmentValue(const char* name) {
  const char* value = ::getenv(name);
  // Unset and set to nothing stay apart: the first gives nullopt, the second an empty string.
  if (!value) return std::nullopt;
  return QString::fromLocal8Bit(value);
}

// A JSON object from outside, or nullopt: invalid text, another type, or nesting too deep.
std::optional<json> parseObject(const QByteArray& text) {
  // Exceptions from the parser end here, so callers have a single failure case for broken text,
  // excessive depth and values that are not objects.
  try {
    json value = parseLimitedJson(std::string_view(text.constData(), size_t(text.size())), kMaxJsonDepth);
    if (value.is_object()) return value;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// Accepts a regular file that belongs to this user or to root and that neither group nor others
// may write, in a folder checked below. stat() follows links, so the owner and mode are those of
// the target. Mode 0755 passes, while 0775 fails on the group's write bit.
bool isTrustedFile(const QString& path, bool mustBeExecutable) {
  struct stat file {};
  if (::stat(QFile::encodeName(path).constData(), &file) != 0 || !S_ISREG(file.st_mode)) {
    return false;
  }
  if (mustBeExecutable && ::access(QFile::encodeName(path).constData(), X_OK) != 0) return false;
  const uid_t me = ::getuid();
  if ((file.st_uid != me && file.st_uid != 0) || (file.st_mode & (S_IWGRP | S_IWOTH))) {
    return false;
  }
  // The folder counts too, because whoever may write to it can replace the file without having any
  // rights on the file itself.
  struct stat folder {};
  const QByteArray folderPath = QFile::encodeName(QFileInfo(path).absolutePath());
  if (::stat(folderPath.constData(), &folder) != 0) return false;
  if (folder.st_uid != me && folder.st_uid != 0) return false;
  // A folder writable by others passes only with the sticky bit, as in mode 1777, which keeps
  // users from renaming or deleting entries that others own.
  return !(folder.st_mode & (S_IWGRP | S_IWOTH)) || (folder.st_mode & S_ISVTX);
}

std::optional<QString> trustedScriptAt(const QString& path) {
  // Removes the "../" steps as text before the checks, so the folder examined is the one that is
  // named: /a/b/c/../../scripts becomes /a/scripts.
  const QString clean = QDir::cleanPath(path);
  // A missing file is passed over without a log line, since the caller tries several places and
  // most may be absent; one that exists but is refused gets logged.
  if (!QFileInfo(clean).isAbsolute() || !QFileInfo::exists(clean)) return std::nullopt;
  if (!isTrustedFile(clean, false)) {
    Log::line(QStringLiteral("glimmerpad: ignoring ") + clean +
              QStringLiteral(": it may be changed by other users"));
    return std::nullopt;
  }
  return clean;
}

// A refused interpreter is logged and gives nullopt, which lets pythonExecutable() go on to its
// next source instead of failing.
std::optional<QString> trustedInterpreter(const QString& path) {
  if (!QFileInfo(path).isAbsolute()) {
    Log::line(QStringLiteral("glimmerpad: ignoring interpreter ") + path +
              QStringLiteral(": not an absolute path"));
    return std::nullopt;
  }
  if (!EnrichmentRunner::isTrustedExecutable(path)) {
    Log::line(QStringLiteral("glimmerpad: ignoring interpreter ") + path +
              QStringLiteral(": missing, or may be changed by other users"));
    return std::nullopt;
  }
  return path;
}

// Follows mcpServers, glimmerpad, env and VISTA_MARK_PYTHON through the host's configuration,
// checking the type at each step and giving up at the first that is absent or different. The path
// returned is still unchecked; pythonExecutable() passes it through trustedInterpreter().
std::optional<QString> pythonFromAgentHostConfiguration(const QString& homeDir) {
  QFile file(QDir(homeDir).filePath(QStringLiteral(".claude.json")));
  constexpr qint64 kMaxConfiguration = 16 * 1024 * 1024;
  // The size is compared before readAll(), so a file over the limit is not loaded into memory.
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxConfiguration) return std::nullopt;
  const auto root = parseObject(file.readAll());
  if (!root) return std::nullopt;
  const auto servers = root->find("mcpServers");
  if (servers == root->end() || !servers->is_object()) return std::nullopt;
  const auto ours = servers->find("glimmerpad");
  if (ours == servers->end() || !ours->is_object()) return std::nullopt;
  const auto env = ours->find("env");
  if (env == ours->end() || !env->is_object()) return std::nullopt;
  const auto python = env->find("VISTA_MARK_PYTHON");
  if (python == env->end() || !python->is_string()) return std::nullopt;
  return QString::fromStdString(python->get<std::string>());
}

// The child's environment: ours, with a search path that holds absolute folders only, so that
// "/usr/bin/env python3" never finds a program in the current folder.
QStringList childEnvironment() {
  QStringList result;
  for (char** entry = environ; entry && *entry; ++entry) {
    const QString text = QString::fromLocal8Bit(*entry);
    if (!text.startsWith(QStringLiteral("PATH="))) {
      result << text;
      continue;
    }
    QStringList kept;
    for (const QString& folder : text.mid(5).split(QLatin1Char(':'))) {
      // An empty entry in a search path stands for the current folder, so it is dropped along with
      // relative ones: /usr/bin::tools:/bin becomes /usr/bin:/bin.
      if (folder.startsWith(QLatin1Char('/'))) kept << folder;
    }
    result << QStringLiteral("PATH=") + kept.join(QLatin1Char(':'));
  }
  return result;
}

QStringList commandLine(const EnrichmentRunner::Interpreter& interpreter, const QString& script,
                        const QString& mode, const QString& provider,
                        const std::optional<QString>& model) {
  // The interpreter's own arguments have to come before the script. With the fallback interpreter
  // the result is /usr/bin/env python3 followed by the script, the mode, --provider and its value.
  QStringList arguments = interpreter.args;
  arguments << script << mode << QStringLiteral("--provider") << provider;
  if (model) arguments << QStringLiteral("--model") << *model;
  return arguments;
}

QString utf8OrEmpty(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // Decoding is all or nothing: a single invalid sequence gives an empty string. The conversion
  // happens on assignment to QString, so hasError() has to be asked afterwards.
  QString text = decoder.decode(bytes);
  return decoder.hasError() ? QString() : text;
}

// The exit status decides first, and the output is parsed only after a success. 12 analysed frames
// and a latency of 3.46 give "Enriched 12 frames in 3.5s". Exit 0 with output that is not a JSON
// object still counts as complete, and a missing or non-numeric field counts as 0.
QString summaryOf(int status, const QByteArray& output) {
  if (status != 0) {
    return QStringLiteral("Enrichment failed (exit ") + QString::number(status) +
           QStringLiteral(")");
  }
  const auto summary = parseObject(output);
  if (!summary) return QStringLiteral("Enrichment complete");
  int64_t frames = 0;
  double latency = 0;
  if (auto it = summary->find("frames_analyzed"); it != summary->end() && it->is_number()) {
    // A count written as 12.0 is a number but not an integer in JSON terms, so it is converted
    // through double, dropping any fraction.
    frames = it->is_number_integer() ? it->get<int64_t>() : int64_t(it->get<double>());
  }
  if (auto it = summary->find("total_vlm_latency_s"); it != summary->end() && it->is_number()) {
    latency = it->get<double>();
  }
  return QStringLiteral("Enriched ") + QString::number(frames) + QStringLiteral(" frames in ") +
         QString::asprintf("%.1f", latency) + QStringLiteral("s");
}

// Ends a child that did not become ready: SIGTERM, then SIGKILL if it lingers.
void terminateWithGrace(ChildProcess& child) {
  child.terminate();
  const auto until = Clock::now() + kTerminateGrace;
  while (child.isRunning() && Clock::now() < until) std::this_thread::sleep_for(kEmptyReadPause);
  // Asked again before the signal, because the child may have ended during the grace period. The
  // wait that follows collects its exit status.
  if (child.isRunning()) ::kill(child.pid(), SIGKILL);
  child.waitForExit();
}

// Forwards the daemon's standard error, chunk by chunk, for as long as it writes.
void forwardDaemonErrors(int fd) {
  // The detached thread owns `fd` from here on and closes it at the end of the stream, so the
  // caller must not close standard error itself. The largest time point means that it reads
  // without a deadline.
  std::thread([fd] {
    nameThisThread("daemon-stderr");
    for (;;) {
      const auto chunk = ChildProcess::readSome(fd, Clock::time_point::max());
      if (!chunk || chunk->isEmpty()) break;
      QString text = QString::fromUtf8(*chunk);
      // Only one final newline is cut; a chunk that holds several lines is logged as one entry
      // with its inner breaks.
      if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
      Log::line(QStringLiteral("glimmerpad: daemon: ") + text);
    }
    ::close(fd);
  }).detach();
}

// After the ready line nobody reads the daemon's output any more; it is drained so the daemon
// never blocks on a full pipe, and the daemon is reaped when it ends.
void drainDaemonOutput(int fd, pid_t pid) {
  // Takes over both the descriptor and the duty to wait for the process, so the caller has to
  // release its ChildProcess after this call.
  std::thread([fd, pid] {
    nameThisThread("daemon-drain");
    while (auto chunk = ChildProcess::readSome(fd, Clock::time_point::max())) {
      if (chunk->isEmpty()) break;
    }
    ::close(fd);
    int status = 0;
    // An interrupted wait is repeated; any other failure, such as no such child, ends the loop.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// Starts the daemon and waits for its first output line. A "ready" status with an integer port
// returns that port, and an "error" status ends the child. Any other first line is passed over,
// after which the wait goes on until the output ends or the limit is reached. Once the child has
// started, each way out leaves standard error to the forwarding thread and calls release().
std::optional<int64_t> startDaemonBlocking(const QString& provider,
                                           const std::optional<QString>& model,
                                           std::chrono::milliseconds startupLimit,
                                           const EnrichmentRunner::Surroundings& where) {
  const auto script = EnrichmentRunner::findEnrichScript(where);
  if (!script) {
    Log::line(QStringLiteral("glimmerpad: cannot start daemon — enrich_session.py not found"));
    return std::nullopt;
  }
  const auto interpreter = EnrichmentRunner::pythonExecutable(where);
  ChildProcess child;
  try {
    child.start(interpreter.executable,
                commandLine(interpreter, *script, QStringLiteral("--daemon"), provider, model),
                childEnvironment());
  } catch (const std::exception& error) {
    Log::line(QStringLiteral("glimmerpad: failed to start daemon: ") +
              QString::fromUtf8(error.what()));
    return std::nullopt;
  }
  // Begun before the wait for the ready line, so messages written during startup are logged as
  // they come and a full error pipe cannot hold the daemon up.
  forwardDaemonErrors(child.standardError());

  const auto deadline = Clock::now() + startupLimit;
  QByteArray buffer;
  bool firstLineExamined = false;
  for (;;) {
    const auto chunk = ChildProcess::readSome(child.standardOutput(), deadline);
    if (!chunk) break;  // time is up
    if (chunk->isEmpty()) {
      // End of output: wait for the child to go, unless time runs out first.
      if (!child.isRunning()) {
        child.closeStandardOutput();
        child.release();  // already reaped; the forwarder owns standard error
        return std::nullopt;
      }
      // The output has ended but the process is still there. Reads would now return at once, so
      // the loop pauses between checks rather than spinning, and treats the deadline as a timeout.
      if (Clock::now() >= deadline) break;
      std::this_thread::sleep_for(kEmptyReadPause);
      continue;
    }
    buffer += *chunk;
    // A chunk may end in the middle of a line, so bytes are collected until a newline appears:
    // {"status":"re followed by ady","port":8123} and a newline is parsed as one object. Later
    // output is read on but no longer examined.
    if (firstLineExamined || !buffer.contains('\n')) continue;
    firstLineExamined = true;
    const auto line = parseObject(buffer.left(buffer.indexOf('\n')));
    if (!line) continue;
    const auto status = line->find("status");
    if (status == line->end() || !status->is_string()) continue;
    if (*status == "ready") {
      const auto port = line->find("port");
      if (port == line->end() || !port->is_number_integer()) continue;
      const int64_t value = port->get<int64_t>();
      Log::line(QStringLiteral("glimmerpad: daemon started on port ") + QString::number(value));
      // Standard output and the process id pass to the draining thread, so release() has to follow
      // for `child` to give them up.
      drainDaemonOutput(child.standardOutput(), child.pid());
      child.release();
      return value;
    }
    if (*status == "error") {
      const auto error = line->find("error");
      const QString reason = error != line->end() && error->is_string()
                                 ? QString::fromStdString(error->get<std::string>())
                                 : QStringLiteral("unknown");
      Log::line(QStringLiteral("glimmerpad: daemon refused to start: ") + reason);
      // No draining thread exists on this path, so standard output is closed here and the child is
      // ended and waited for before it is released.
      child.closeStandardOutput();
      terminateWithGrace(child);
      child.release();
      return std::nullopt;
    }
  }
  // Reached through the breaks above, when the deadline has passed without an answer that settles
  // the start. The child is ended so that no half-started daemon stays behind.
  Log::line(QStringLiteral("glimmerpad: daemon startup timed out"));
  child.closeStandardOutput();
  terminateWithGrace(child);
  child.release();
  return std::nullopt;
}

// Unlike the daemon start, this throws when the script is not found or the process cannot be
// started. A script that runs and fails is no exception: its exit status ends up in the returned
// sentence.
QString runEnrichmentBlocking(const QString& sessionDir, const QString& provider,
                              const std::optional<QString>& model,
                              const EnrichmentRunner::Surroundings& where) {
  const auto script = EnrichmentRunner::findEnrichScript(where);
  if (!script) throw EnrichmentRunner::EnrichmentError::scriptNotFound;
  const auto interpreter = EnrichmentRunner::pythonExecutable(where);
  QStringList arguments =
      commandLine(interpreter, *script, QStringLiteral("--json"), provider, model);
  // The session folder goes last, after the options.
  arguments << sessionDir;
  ChildProcess child;
  child.start(interpreter.executable, arguments, childEnvironment());
  // Both streams are collected until the child has ended, so this blocks for the whole run and has
  // no time limit of its own here.
  const auto [output, errors] = child.readAllAndWait();
  const QString errorText = utf8OrEmpty(errors);
  if (!errorText.isEmpty()) Log::line(QStringLiteral("glimmerpad: enrich stderr: ") + errorText);
  return summaryOf(child.exitStatus(), output);
}

std::optional<json> postForObject(int64_t port, const QByteArray& path, const json& body) {
  // Compact output on one line. The replace handler puts a substitute character where a string is
  // not valid UTF-8; the default handler would throw.
  const std::string text = body.dump(-1, ' ', false, json::error_handler_t::replace);
  const auto response = LoopbackHttpClient::send(port, "POST", path, QByteArray::fromStdString(text),
                                                 kRequestTimeout);
  // No response, another status than 200 and a body that is not an object all look the same to the
  // caller.
  if (!response || response->status != 200) return std::nullopt;
  return parseObject(response->body);
}

}  // namespace

EnrichmentRunner::Surroundings EnrichmentRunner::Surroundings::ofThisProcess() {
  // The two variables stay nullopt when unset, which makes findEnrichScript() and
  // pythonExecutable() skip that source.
  Surroundings where;
  // The executable's own folder, from the kernel rather than argv[0] (which the caller chooses).
  where.executableDir = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
  where.enrichRoot = environmentValue("VISTA_MARK_ROOT");
  where.python = environmentValue("VISTA_MARK_PYTHON");
  where.homeDir = QDir::homePath();
  return where;
}

bool EnrichmentRunner::isTrustedExecutable(const QString& path) { return isTrustedFile(path, true); }

// Looks near the executable first, from the farthest folder to the nearest, and only then under
// the configured root. From /w/build/x/bin the folders tried are /w/scripts, /w/build/scripts,
// /w/build/x/scripts and /w/build/x/bin/scripts. The first script that passes the checks wins; a
// refused one does not end the search.
std::optional<QString> EnrichmentRunner::findEnrichScript(const Surroundings& where) {
  if (!where.executableDir.isEmpty() && QFileInfo(where.executableDir).isAbsolute()) {
    for (const char* relative : {"../../../scripts/", "../../scripts/", "../scripts/", "scripts/"}) {
      const QString candidate =
          where.executableDir + QLatin1Char('/') + QLatin1String(relative) + kScriptName;
      if (auto found = trustedScriptAt(candidate)) return found;
    }
  }
  if (where.enrichRoot && QFileInfo(*where.enrichRoot).isAbsolute()) {
    if (auto found = trustedScriptAt(*where.enrichRoot + QStringLiteral("/scripts/") + kScriptName)) {
      return found;
    }
  }
  return std::nullopt;
}

// The environment variable goes before the agent host's configuration, and a refused path falls
// through to the next source. There is thus an answer in each case, though the last one may still
// fail when it is run.
EnrichmentRunner::Interpreter EnrichmentRunner::pythonExecutable(const Surroundings& where) {
  if (where.python) {
    if (auto path = trustedInterpreter(*where.python)) return {*path, {}};
  }
  if (auto configured = pythonFromAgentHostConfiguration(where.homeDir)) {
    if (auto path = trustedInterpreter(*configured)) return {*path, {}};
  }
  // env looks python3 up in PATH, which childEnvironment() has reduced to absolute folders.
  return {QStringLiteral("/usr/bin/env"), {QStringLiteral("python3")}};
}

// Returns the recorded daemon only if its process still exists. A live process does not prove that
// it answers on the port; isDaemonHealthy() tests that.
std::optional<EnrichmentRunner::DaemonInfo> EnrichmentRunner::readDaemonInfo(const StorageManager& storage) {
  const QString path = storage.vlmDaemonInfo();
  QFile file(path);
  constexpr qint64 kMaxRecord = 64 * 1024;
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxRecord) return std::nullopt;
  const auto record = parseObject(file.readAll());
  file.close();
  if (!record) return std::nullopt;
  const auto pid = record->find("pid");
  const auto port = record->find("port");
  const auto provider = record->find("provider");
  if (pid == record->end() || !pid->is_number_integer() || port == record->end() ||
      !port->is_number_integer() || provider == record->end() || !provider->is_string()) {
    return std::nullopt;
  }
  DaemonInfo info{pid->get<int64_t>(), port->get<int64_t>(),
                  QString::fromStdString(provider->get<std::string>())};
  // Only a positive pid names one process: kill(0, …) and kill(-1, …) would reach many.
  const bool alive = info.pid > 0 && info.pid <= INT_MAX && ::kill(pid_t(info.pid), 0) == 0;
  // Signal 0 delivers nothing and only tests whether the process exists and may be signalled. The
  // range test runs before the narrowing cast, since 4294967297 would turn into process 1 in 32
  // bits.
  if (alive) return info;
  // Only a complete record whose process fails the test is deleted; one that is too large or
  // malformed was left in place by the returns above.
  QFile::remove(path);
  return std::nullopt;
}

QCoro::Task<bool> EnrichmentRunner::isDaemonHealthy(int64_t port) {
  QFuture<bool> healthy = QtConcurrent::run([port] {
    const auto response = LoopbackHttpClient::send(port, "GET", "/health", std::nullopt, kHealthTimeout);
    // Status 200 is not enough: the body must also be an object whose "status" is the string "ok".
    if (!response || response->status != 200) return false;
    const auto body = parseObject(response->body);
    if (!body) return false;
    const auto status = body->find("status");
    return status != body->end() && status->is_string() && *status == "ok";
  });
  co_return co_await healthy;
}

QCoro::Task<std::optional<json>> EnrichmentRunner::daemonDescribe(
    int64_t port, QString framePath, QString appName, std::optional<QString> keyAreasFile) {
  json body = {{"frame_path", framePath.toStdString()}, {"app_name", appName.toStdString()}};
  // Without a file the key is left out of the request altogether rather than sent as null.
  if (keyAreasFile) body["key_areas_file"] = keyAreasFile->toStdString();
  QFuture<std::optional<json>> answer =
      QtConcurrent::run([port, body] { return postForObject(port, "/describe", body); });
  co_return co_await answer;
}

QCoro::Task<std::optional<json>> EnrichmentRunner::daemonCrop(int64_t port, QString framePath,
                                                              QString bbox, QString appName) {
  // The box travels as the text it was given; it is not parsed or checked here.
  const json body = {{"frame_path", framePath.toStdString()},
                     {"bbox", bbox.toStdString()},
                     {"app_name", appName.toStdString()}};
  QFuture<std::optional<json>> answer =
      QtConcurrent::run([port, body] { return postForObject(port, "/crop", body); });
  co_return co_await answer;
}

QCoro::Task<std::optional<int64_t>> EnrichmentRunner::startDaemon(
    QString provider, std::optional<QString> model, std::chrono::milliseconds startupLimit,
    Surroundings where) {
  // The worker gets its own copies of all arguments and occupies a pool thread until the daemon
  // answers, ends or runs out of time.
  QFuture<std::optional<int64_t>> port = QtConcurrent::run([=] {
    return startDaemonBlocking(provider, model, startupLimit, where);
  });
  co_return co_await port;
}

QCoro::Task<QString> EnrichmentRunner::runEnrichment(QString sessionDir, QString provider,
                                                     std::optional<QString> model,
                                                     Surroundings where) {
  // The worker hands its error back as it was thrown (a future would wrap it in another type).
  using Outcome = std::pair<QString, std::exception_ptr>;
  QFuture<Outcome> outcome = QtConcurrent::run([=]() -> Outcome {
    try {
      return {runEnrichmentBlocking(sessionDir, provider, model, where), nullptr};
    } catch (...) {
      // Catches everything, so that no exception leaves the worker and the pair carries either a
      // text or an error.
      return {QString(), std::current_exception()};
    }
  });
  const Outcome result = co_await outcome;
  // Thrown again in the coroutine, so the awaiting code can catch EnrichmentError or the start
  // failure by its own type.
  if (result.second) std::rethrow_exception(result.second);
  co_return result.first;
}

}  // namespace vm
