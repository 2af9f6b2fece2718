#pragma once
// What a `--mcp` launcher tells its agent when the application it relayed to is gone (it quit, or
// was killed): the first reply after the loss says so, whether a new application answers, and
// which recording was running there and where its files are.
#include <QString>

#include <optional>
#include <string>

namespace vm::AppLoss {

enum class How { quit, endedUnexpectedly };

// The recording the relayed replies last told of (started, or polled while running); none once
// one says it stopped.
class RecordingTracker {
 public:
  void observe(const std::string& request, const std::string& reply);
  const std::optional<QString>& sessionId() const { return sessionId_; }
  void forget() { sessionId_.reset(); }

 private:
  std::optional<QString> sessionId_;
};

struct LostRecording {
  enum class State { interrupted, savedAtQuit, cutShort };
  QString id;
  QString path;
  State state = State::cutShort;
};

// The recording that was running in the lost application: the newest session of `sessionsDir`
// whose in-progress record no process holds (an interrupted recording), else the one the
// replies told of, saved when it has its manifest.
std::optional<LostRecording> lostRecording(const QString& sessionsDir, const std::optional<QString>& toldOf);

// The note. `notStartedWhy`: empty when a new application was started and answers.
QString noteText(How how, const QString& notStartedWhy, const std::optional<LostRecording>& recording);

// `reply` (one JSON-RPC reply line to `request`) with the note at its head: the first text of a
// tool's result, or the start of an error's message. Nothing when the reply has neither (the
// note then waits for the next one).
std::optional<std::string> withNote(const std::string& reply, const std::string& request, const QString& note);

}  // namespace vm::AppLoss
