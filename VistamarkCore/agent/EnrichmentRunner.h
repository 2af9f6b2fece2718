#pragma once
// Client of the external enrichment script "enrich_session.py": runs it once over a session
// folder, or starts it as a local daemon and talks to that daemon over loopback HTTP.
// No flow of the application calls it yet; it is kept ready with its command lines, files and
// protocol.
//
// The script and its interpreter run as the person, so they are only taken from places the
// person controls: beside our own executable (/proc/self/exe, never the current folder), the
// VISTA_MARK_ROOT / VISTA_MARK_PYTHON variables (absolute paths only) and the agent host's
// configuration; and only when the file is owned by the person or root and neither it nor its
// folder can be written by other users.
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <optional>

namespace vm {

class StorageManager;

class EnrichmentRunner {
 public:
  struct DaemonInfo {
    int64_t pid = 0;
    int64_t port = 0;
    QString provider;
    bool operator==(const DaemonInfo&) const = default;
  };

  enum class EnrichmentError { scriptNotFound };

  struct Interpreter {
    QString executable;  // absolute path
    QStringList args;
    bool operator==(const Interpreter&) const = default;
  };

  // What the search depends on; the running process's own values by default, tests give theirs.
  struct Surroundings {
    QString executableDir;             // the folder of /proc/self/exe
    std::optional<QString> enrichRoot;  // VISTA_MARK_ROOT
    std::optional<QString> python;      // VISTA_MARK_PYTHON
    QString homeDir;
    static Surroundings ofThisProcess();
  };

  static constexpr std::chrono::seconds kDaemonStartupLimit{120};

  static std::optional<QString> findEnrichScript(
      const Surroundings& where = Surroundings::ofThisProcess());
  static Interpreter pythonExecutable(const Surroundings& where = Surroundings::ofThisProcess());
  // The record of a daemon that still runs, from `storage`'s data folder; a record of one that
  // has ended is removed.
  static std::optional<DaemonInfo> readDaemonInfo(const StorageManager& storage);

  static QCoro::Task<bool> isDaemonHealthy(int64_t port);
  static QCoro::Task<std::optional<nlohmann::json>> daemonDescribe(
      int64_t port, QString framePath, QString appName, std::optional<QString> keyAreasFile);
  static QCoro::Task<std::optional<nlohmann::json>> daemonCrop(int64_t port, QString framePath,
                                                               QString bbox, QString appName);

  // Starts the daemon and waits (at most `startupLimit`) for its ready line. Returns its port;
  // the daemon then keeps running on its own (its output is still read, so it never blocks).
  static QCoro::Task<std::optional<int64_t>> startDaemon(
      QString provider, std::optional<QString> model,
      std::chrono::milliseconds startupLimit = kDaemonStartupLimit,
      Surroundings where = Surroundings::ofThisProcess());

  // Runs the script once over `sessionDir` and returns its summary text. Throws
  // EnrichmentError::scriptNotFound, or PlatformError when the interpreter cannot be started.
  static QCoro::Task<QString> runEnrichment(QString sessionDir, QString provider,
                                            std::optional<QString> model,
                                            Surroundings where = Surroundings::ofThisProcess());

  // The file may run as the person: owned by them or root, not writable by other users, and in
  // a folder that other users cannot write to either (or a sticky one).
  static bool isTrustedExecutable(const QString& path);
};

}  // namespace vm
