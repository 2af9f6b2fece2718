#pragma once
// Fakes of the parts the shell drives. Each writes what it was asked to do into one journal, so
// tests can check the order of start-up and quit across all of them.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "app/AppServices.h"
#include "core/Log.h"
#include "core/StorageManager.h"
#include "platform/fake/FakeHotkeys.h"

namespace vm::shell_test {

class Journal {
 public:
  void add(const QString& entry) {
    std::lock_guard lock(mutex_);
    entries_ << entry;
  }
  QStringList entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  // Entries in order without the ones that start with `prefix` (work that runs concurrently).
  QStringList without(const QString& prefix) const {
    QStringList result;
    for (const QString& e : entries()) {
      if (!e.startsWith(prefix)) result << e;
    }
    return result;
  }
  bool contains(const QString& entry) const { return entries().contains(entry); }
  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }

 private:
  mutable std::mutex mutex_;
  QStringList entries_;
};

// Log lines join the journal as "log: <line>" for as long as this lives.
class JournalLog {
 public:
  explicit JournalLog(Journal& journal) {
    Log::setSink([&journal](const QString& line) { journal.add("log: " + line); });
  }
  ~JournalLog() { Log::setSink(nullptr); }
};

// Real preferences (each test has its own home), journaled storage housekeeping.
class JournalStorage : public StorageManager {
 public:
  explicit JournalStorage(Journal& journal) : journal_(journal) {}
  void ensureDirectories() const override { journal_.add("storage: ensureDirectories"); }
  int64_t cleanupExpired() const override {
    journal_.add("cleanup: cleanupExpired");
    return expiredItems;
  }
  int64_t expiredItems = 0;

 private:
  Journal& journal_;
};

class JournalHotkeys : public FakeHotkeys {
 public:
  explicit JournalHotkeys(Journal& journal) : journal_(journal) {}
  Registration registerHotkey(Qt::Key key, Qt::KeyboardModifiers modifiers,
                              std::function<void()> onRelease) override {
    journal_.add("hotkey: " + QKeySequence(modifiers | key).toString());
    return FakeHotkeys::registerHotkey(key, modifiers, std::move(onRelease));
  }

 private:
  Journal& journal_;
};

// Opens and closes on each toggle, as the overlay does without markers.
struct FakeOverlay : OverlayService {
  explicit FakeOverlay(Journal& j) : journal(j) {}
  void toggleOverlay() override {
    journal.add("overlay: toggleOverlay");
    open = !open;
  }
  bool isOpen() const override { return open; }
  Journal& journal;
  bool open = false;
};

struct FakeMarkers : MarkerService {
  explicit FakeMarkers(Journal& j) : journal(j) {}
  int markerCount() const override { return count; }
  void clearAll() override {
    journal.add("markers: clearAll");
    setCount(0);
  }
  void restoreImageMode() override { journal.add("markers: restoreImageMode"); }
  void setMarkersChangedHandler(std::function<void()> changed) override { this->changed = changed; }
  void setCount(int n) {
    count = n;
    if (changed) changed();
  }
  Journal& journal;
  int count = 0;
  std::function<void()> changed;
};

struct FakePresentDraw : PresentDrawService {
  explicit FakePresentDraw(Journal& j) : journal(j) {}
  void toggle() override {
    journal.add("presentDraw: toggle");
    open = !open;
  }
  void toggleModeIfActive() override { journal.add("presentDraw: toggleModeIfActive"); }
  bool isOpen() const override { return open; }
  Journal& journal;
  bool open = false;
};

struct FakeToggledWindow : ToggledWindowService {
  FakeToggledWindow(Journal& j, QString n) : journal(j), name(std::move(n)) {}
  void toggle() override { journal.add(name + ": toggle"); }
  Journal& journal;
  QString name;
};

struct FakeShownWindow : ShownWindowService {
  FakeShownWindow(Journal& j, QString n) : journal(j), name(std::move(n)) {}
  void show() override {
    journal.add(name + ": show");
    if (shown) shown();
  }
  Journal& journal;
  QString name;
  std::function<void()> shown;  // a test's look at the moment it shows
};

// A running recording stops only when the test says so, like a recorder still writing its last
// files; with none running the quit's stop ends at once.
struct FakeRecording : RecordingWorkflow {
  explicit FakeRecording(Journal& j) : journal(j) {}
  // Opens the picker when nothing runs; the test says when it is left.
  void toggleRecording() override {
    journal.add("recording: toggleRecording");
    if (!recording) starting = !starting;
  }
  bool isRecording() const override { return recording; }
  bool isStartingRecording() const override { return starting; }
  QString recordingLabel() const override { return label; }
  void setStateChangedHandler(std::function<void()> handler) override { changed = std::move(handler); }
  void stopForQuit(std::function<void()> done) override {
    journal.add("recording: stopForQuit");
    if (!recording) return done();
    finished = std::move(done);
  }
  bool hasWorkRunning() const override { return bool(finished); }
  // As the workflow reports a start or a stop.
  void set(bool isRecording, const QString& name) {
    recording = isRecording;
    label = name;
    if (changed) changed();
  }
  // The stop the quit waits for comes back.
  void finishStop() {
    auto done = std::move(finished);
    finished = nullptr;
    recording = false;
    if (done) done();
  }
  Journal& journal;
  bool recording = false;
  bool starting = false;
  QString label;
  std::function<void()> changed;
  std::function<void()> finished;
};

struct FakeCamera : CameraService {
  explicit FakeCamera(Journal& j) : journal(j) {}
  bool requestPermission() override { return false; }
  void start() override { journal.add("camera: start"); }
  void stop() override { journal.add("camera: stop"); }
  QImage latestFrame() const override { return {}; }
  Journal& journal;
};

struct FakeMcpHost : McpHostService {
  explicit FakeMcpHost(Journal& j) : journal(j) {}
  std::optional<int> start(int preferredPort, int range) override {
    journal.add(QStringLiteral("mcp: start %1 %2").arg(preferredPort).arg(range));
    // What runs while the host reads its token from the keyring, which waits in an event loop.
    if (duringStart) duringStart();
    return boundPort;
  }
  void stop() override { journal.add("mcp: stop"); }
  bool hasCallsRunning() const override { return callsRunning; }
  QString token() override { return QStringLiteral("t0ken"); }
  void writeEndpoint(const McpEndpointRecord& r) override {
    journal.add("mcp: writeEndpoint");
    written = r;
  }
  void removeEndpoint() override { journal.add("mcp: removeEndpoint"); }
  Journal& journal;
  std::optional<int> boundPort = 47600;
  bool callsRunning = false;  // tool calls taken and not yet answered
  std::optional<McpEndpointRecord> written;
  std::function<void()> duringStart;
};

struct FakeSendTargets : SendTargetTracking {
  explicit FakeSendTargets(Journal& j) : journal(j) {}
  void startTracking() override { journal.add("sendTargets: startTracking"); }
  Journal& journal;
};

// Every service present, each a journaling fake.
struct FakeNotices : NoticeService {
  explicit FakeNotices(Journal& j) : journal(j) {}
  void show(const QString& title, const QString& subtitle) override {
    journal.add("notice: " + title + " | " + subtitle);
  }
  Journal& journal;
};

struct AllFakes {
  explicit AllFakes(Journal& journal)
      : overlay(std::make_shared<FakeOverlay>(journal)),
        markers(std::make_shared<FakeMarkers>(journal)),
        presentDraw(std::make_shared<FakePresentDraw>(journal)),
        history(std::make_shared<FakeToggledWindow>(journal, "history")),
        settings(std::make_shared<FakeShownWindow>(journal, "settings")),
        onboarding(std::make_shared<FakeShownWindow>(journal, "onboarding")),
        recording(std::make_shared<FakeRecording>(journal)),
        camera(std::make_shared<FakeCamera>(journal)),
        mcpHost(std::make_shared<FakeMcpHost>(journal)),
        sendTargets(std::make_shared<FakeSendTargets>(journal)),
        notices(std::make_shared<FakeNotices>(journal)) {}

  void plugInto(AppServices& s) const {
    s.overlay = overlay;
    s.markers = markers;
    s.presentDraw = presentDraw;
    s.history = history;
    s.settings = settings;
    s.onboarding = onboarding;
    s.recording = recording;
    s.camera = camera;
    s.mcpHost = mcpHost;
    s.sendTargets = sendTargets;
    s.notices = notices;
  }

  std::shared_ptr<FakeOverlay> overlay;
  std::shared_ptr<FakeMarkers> markers;
  std::shared_ptr<FakePresentDraw> presentDraw;
  std::shared_ptr<FakeToggledWindow> history;
  std::shared_ptr<FakeShownWindow> settings;
  std::shared_ptr<FakeShownWindow> onboarding;
  std::shared_ptr<FakeRecording> recording;
  std::shared_ptr<FakeCamera> camera;
  std::shared_ptr<FakeMcpHost> mcpHost;
  std::shared_ptr<FakeSendTargets> sendTargets;
  std::shared_ptr<FakeNotices> notices;
};

}  // namespace vm::shell_test
