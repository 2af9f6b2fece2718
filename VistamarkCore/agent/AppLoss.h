#pragma once
// What a `--mcp` launcher tells its agent when the application it relayed to is gone (it quit, or
// was killed): the first reply after the loss says so, whether a new application answers, and
// which recording was running there and where its files are.
#include <QString>

#include <optional>
#include <string>

namespace vm::AppLoss {

// How the application was lost: it quit, it ended without quitting, or another application took
// its place (started by the person or by another agent's launcher) before this session saw it go.
enum class How { quit, endedUnexpectedly, replaced };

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
  // interrupted: its in-progress record is still on disk; recovered: the next start completed its
  // manifest from it; savedAtQuit: stopped and saved as the application quit; cutShort: neither.
  enum class State { interrupted, recovered, savedAtQuit, cutShort };
  QString id;
  QString path;
  State state = State::cutShort;
};

// The recording that was running in the lost application: the newest session of `sessionsDir`
// whose in-progress record no process holds (an interrupted recording), else the one the
// replies told of, as its folder holds it now.
std::optional<LostRecording> lostRecording(const QString& sessionsDir, const std::optional<QString>& toldOf);
// The recording `id` of `sessionsDir`, as its folder holds it now.
LostRecording describe(const QString& sessionsDir, const QString& id);

// The note. `notStartedWhy`: empty when a new application was started (or took over) and answers.
QString noteText(How how, const QString& notStartedWhy, const std::optional<LostRecording>& recording);
// What became of the recording a session had started in an application that is gone, said when the
// session next asks after its recording: "The recording this session started (session …) …".
QString recordingText(const LostRecording& recording);

// The name of the tool `request` calls; empty for anything else. Only lines that may call a
// recording tool are parsed (captures of several MiB are not).
std::string toolCalled(const std::string& request);
// Whether `request` calls stop_recording or poll_recording.
bool asksAfterRecording(const std::string& request);
// `reply` to such a request, when it says that nothing is recording, with `recording`'s text
// after its first item (or its error's message). Nothing for any other reply.
std::optional<std::string> withLostRecording(const std::string& reply, const std::string& request,
                                             const LostRecording& recording);

// `reply` (one JSON-RPC reply line to `request`) with the note at its head: the first text of a
// tool's result, or the start of an error's message. Nothing when the reply has neither (the
// note then waits for the next one).
std::optional<std::string> withNote(const std::string& reply, const std::string& request, const QString& note);

}  // namespace vm::AppLoss
