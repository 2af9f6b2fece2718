#include "recordingwindows/HumanRecordingWorkflow.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include "app/CameraService.h"
#include "core/Log.h"
#include "core/MainThreadHandOver.h"
#include "core/PlatformStrings.h"
#include "core/StorageManager.h"
#include "widgets/ToastWindow.h"
#include "core/VistamarkError.h"
#include "core/WindowDiscovery.h"
#include "platform/Clipboard.h"
#include "platform/CompositorInfo.h"
#include "platform/DisplayProvider.h"
#include "platform/PlatformError.h"
#include "recording/ScreenRecorder.h"
#include "recording/media/SerialQueue.h"
#include "recordingwindows/CameraBubbleWindow.h"
#include "recordingwindows/RecordingBorderWindow.h"
#include "recordingwindows/RecordingDimWindow.h"
#include "recordingwindows/RecordingIndicatorWindow.h"
#include "recordingwindows/RecordingTargetPicker.h"

namespace vm {

namespace {

// How long the screen is left to redraw without the picker before the start frame is grabbed.
constexpr int kPickerSettleMs = 150;

QString describe(const std::exception& error) {
  if (auto* own = dynamic_cast<const VistamarkError*>(&error)) return own->description();
  if (auto* platform = dynamic_cast<const PlatformError*>(&error)) return platform->message();
  return QString::fromStdString(error.what());
}

// "the video", "2 frames", "the video and 2 frames": what the person lost, without file names.
QString notSavedSummary(const QStringList& names) {
  QStringList parts;
  if (names.contains(QStringLiteral("recording.mp4"))) parts << QStringLiteral("the video");
  const qsizetype frames = names.size() - (names.contains(QStringLiteral("recording.mp4")) ? 1 : 0);
  if (frames == 1) parts << QStringLiteral("1 frame");
  if (frames > 1) parts << QStringLiteral("%1 frames").arg(frames);
  return parts.join(QStringLiteral(" and "));
}

}  // namespace

HumanRecordingWorkflow::HumanRecordingWorkflow(StorageManager& storage, std::shared_ptr<ScreenRecorder> recorder,
                                               std::shared_ptr<RecordingTargetPicker> picker,
                                               std::shared_ptr<CameraService> camera)
    : storage_(storage),
      recorder_(std::move(recorder)),
      picker_(std::move(picker)),
      camera_(std::move(camera)),
      recorderCalls_(std::make_unique<SerialQueue>("recorder-calls")),
      cameraChecks_(std::make_unique<SerialQueue>("camera-check")) {}

HumanRecordingWorkflow::~HumanRecordingWorkflow() = default;

// The recorder's calls block until its thread has run them, and that thread may itself hand
// picture work to Qt's thread pool (scaling, conversion): waiting for the recorder on a pool
// thread could take the last free pool thread that work needs, so no such wait happens on the
// pool. The closure keeps no reference to the workflow: `done` holds only a weak one.
void HumanRecordingWorkflow::inBackground(std::function<QString()> work, std::function<void(Outcome)> done) {
  auto running = callsRunning_;
  ++*running;
  recorderCalls_->post([running, work = std::move(work), done = std::move(done)]() mutable {
    Outcome outcome;
    try {
      outcome.value = work();
      outcome.ok = true;
    } catch (const std::exception& error) {
      outcome.value = describe(error);
    }
    postToMainThread([done = std::move(done), outcome] { done(outcome); });
    --*running;
  });
}

QString HumanRecordingWorkflow::targetLabel(const RecordingTarget& target) {
  switch (target.kind) {
    case RecordingTarget::Kind::window:
      return target.appName;
    case RecordingTarget::Kind::fullScreen:
      return QStringLiteral("Full Screen");
    case RecordingTarget::Kind::region:
      return QStringLiteral("Region (%1×%2)").arg(int64_t(target.rect.width())).arg(int64_t(target.rect.height()));
  }
  return {};
}

QString HumanRecordingWorkflow::summaryText(const QString& label, const QString& sessionPath) {
  return QStringLiteral("[Glimmerpad] Recording of ") + label + QStringLiteral("\n") + QStringLiteral("Session: ") +
         sessionPath + QStringLiteral("/\n") + QStringLiteral("Timeline: ") + sessionPath +
         QStringLiteral("/SESSION.md\n") + QStringLiteral("Start frame: ") + sessionPath +
         QStringLiteral("/frame-000-start.png\n");
}

RecordingIndicatorWindow* HumanRecordingWorkflow::indicator() const { return indicator_.data(); }
RecordingBorderWindow* HumanRecordingWorkflow::border() const { return border_.data(); }
CameraBubbleWindow* HumanRecordingWorkflow::cameraBubble() const { return bubble_.data(); }

std::vector<RecordingDimWindow*> HumanRecordingWorkflow::dimWindows() const {
  std::vector<RecordingDimWindow*> panels;
  for (const auto& panel : dimWindows_)
    if (panel) panels.push_back(panel.data());
  return panels;
}

void HumanRecordingWorkflow::setState(bool recording, bool starting, const QString& label) {
  const bool changed = recording != recording_ || label != label_;
  recording_ = recording;
  starting_ = starting;
  label_ = label;
  if (changed && stateChanged_) stateChanged_();
}

void HumanRecordingWorkflow::toggleRecording() {
  if (quitting_) return;
  if (recording_) {
    stopHumanRecording(nullptr);
  } else {
    startHumanRecording();
  }
}

CameraCompositing HumanRecordingWorkflow::compositingFor(const QRectF& bubble, const QRectF& target) {
  CameraCompositing compositing;
  compositing.enabled = true;
  compositing.relCenterX = (bubble.center().x() - target.left()) / target.width();
  compositing.relCenterY = (bubble.center().y() - target.top()) / target.height();
  compositing.diameterFraction = bubble.width() / target.width();
  return compositing;
}

void HumanRecordingWorkflow::stopCamera() {
  if (camera_) camera_->stop();
}

void HumanRecordingWorkflow::closeCameraBubble() {
  if (CameraBubbleWindow* bubble = bubble_.data()) {
    bubble->stopAndClose();
    bubble->deleteLater();
  }
  bubble_ = nullptr;
}

void HumanRecordingWorkflow::endAttempt() {
  attemptLive_ = false;
  chosenTarget_.reset();
  compositingSet_ = false;
  sessionId_.clear();
}

void HumanRecordingWorkflow::startHumanRecording() {
  if (starting_) {
    Log::line(QStringLiteral("glimmerpad: recording start already in progress"));
    return;
  }
  setState(false, true, QString());
  ++attempt_;
  attemptLive_ = true;
  chosenTarget_.reset();
  compositingSet_ = false;
  showCameraBubbleForPicker();
  std::weak_ptr<HumanRecordingWorkflow> weak = weak_from_this();
  picker_->show([weak](std::optional<RecordingTarget> target) {
    if (auto self = weak.lock()) self->picked(std::move(target));
  });
}

void HumanRecordingWorkflow::picked(std::optional<RecordingTarget> target) {
  if (!target || quitting_) {
    Log::line(QStringLiteral("glimmerpad: recording cancelled"));
    endAttempt();
    closeCameraBubble();
    stopCamera();
    setState(false, false, QString());
    return;
  }
  const QString label = targetLabel(*target);
  // The recorded application comes to the front; whether it could is not needed here.
  if (target->kind == RecordingTarget::Kind::window) WindowDiscovery::activateWindow(target->appName);
  chosenTarget_ = *target;
  lockCameraBubbleForTarget(*target);
  // The start frame is grabbed from the screen: give the window manager, the compositor and the
  // windows below a moment to redraw without the picker's panels, or they are recorded too.
  std::weak_ptr<HumanRecordingWorkflow> weak = weak_from_this();
  const RecordingTarget chosen = *target;
  QTimer::singleShot(kPickerSettleMs, [weak, chosen, label] {
    if (auto self = weak.lock()) self->startRecorder(chosen, label);
  });
}

void HumanRecordingWorkflow::startRecorder(const RecordingTarget& chosen, const QString& label) {
  if (quitting_) return picked(std::nullopt);
  std::weak_ptr<HumanRecordingWorkflow> weak = weak_from_this();
  auto recorder = recorder_;
  // A start refused because nothing can be written is the person's to know; other refusals
  // (an agent's recording holds the recorder) stay in the log.
  auto notSaved = std::make_shared<QString>();
  inBackground(
      [recorder, chosen, notSaved] {
        try {
          return recorder->startRecording(chosen, 1000, QStringLiteral("human"));
        } catch (const VistamarkError& error) {
          if (error.kind() == VistamarkError::Kind::notSaved) *notSaved = error.argumentText();
          throw;
        }
      },
      [weak, chosen, label, notSaved](Outcome outcome) {
        auto self = weak.lock();
        if (!self) return;
        if (!outcome.ok) return self->startFailed(outcome, *notSaved);
        // Quitting: the quit's stop, queued behind this start, ends it; no window opens now.
        if (self->quitting_) return;
        self->started(chosen, label, outcome.value);
      });
}

void HumanRecordingWorkflow::startFailed(const Outcome& outcome, const QString& notSaved) {
  Log::line(QStringLiteral("glimmerpad: recording failed: ") + outcome.value);
  if (!notSaved.isEmpty()) {
    QString why = notSaved.section(QStringLiteral(": "), 1, -1);
    if (!why.isEmpty()) why[0] = why[0].toUpper();
    ToastWindow::showRich(QStringLiteral("Recording not started"), why, QStringLiteral("xmark.circle.fill"), 6);
  }
  // The circle was meant for this recording only.
  if (compositingSet_ && !recorder_->isRecording()) recorder_->setCameraCompositing(false, 0.85, 0.85, 0.1);
  endAttempt();
  closeCameraBubble();
  stopCamera();
  setState(false, false, QString());
}

void HumanRecordingWorkflow::showCameraBubbleForPicker() {
  if (!storage_.enableCamera() || !camera_) return;
  closeCameraBubble();
  std::weak_ptr<HumanRecordingWorkflow> weak = weak_from_this();
  auto camera = camera_;
  const uint64_t attempt = attempt_;
  // Asking opens the device (and waits for the camera's own queue): on the workflow's thread
  // for camera checks, never on Qt's shared pool, whose few threads others need meanwhile.
  cameraChecks_->post([weak, camera, attempt] {
    const bool permitted = camera->requestPermission();
    const bool present = permitted || camera->hasDevice();
    postToMainThread([weak, attempt, permitted, present] {
      if (auto self = weak.lock()) self->cameraChecked(attempt, permitted, present);
    });
  });
}

void HumanRecordingWorkflow::cameraChecked(uint64_t attempt, bool permitted, bool present) {
  if (!permitted && present) {
    Log::line(QStringLiteral("glimmerpad: camera permission denied, skipping bubble"));
    return;
  }
  if (!permitted) {
    // The camera is switched on but none is connected: the person is told, once per recording.
    Log::line(QStringLiteral("glimmerpad: camera is on but no camera is connected, skipping bubble"));
    const std::optional<QString> chosen = storage_.cameraDeviceId();
    const auto notice = PlatformStrings::deviceMissing(PlatformStrings::Device::camera);
    ToastWindow::showRich(notice.title,
                          (chosen ? QStringLiteral("“") + *chosen + QStringLiteral("” is not connected")
                                  : notice.subtitle) +
                              QStringLiteral(" · recording without the camera"),
                          QStringLiteral("video.slash"), 4);
    return;
  }
  if (attempt != attempt_ || !attemptLive_) {
    // The picker was cancelled, the start failed or the recording ended during the check: the
    // camera is not switched on for nothing.
    Log::line(QStringLiteral("glimmerpad: camera check came back after the picker closed; camera not started"));
    return;
  }
  camera_->start();
  // The bubble opens with a picture rather than black.
  std::weak_ptr<HumanRecordingWorkflow> weak = weak_from_this();
  QTimer::singleShot(kBubbleDelayMs, [weak, attempt] {
    if (auto self = weak.lock()) self->bubbleArrived(attempt);
  });
}

void HumanRecordingWorkflow::bubbleArrived(uint64_t attempt) {
  if (attempt != attempt_ || !attemptLive_) {
    // The picker was cancelled, the start failed or the recording ended while the camera was
    // starting: no bubble, and the camera goes off again unless a newer attempt uses it.
    Log::line(QStringLiteral("glimmerpad: camera bubble arrived after the picker closed; camera stopped"));
    if (!attemptLive_) stopCamera();
    return;
  }
  const auto position = CameraBubbleWindow::positionFrom(storage_.cameraPosition())
                            .value_or(CameraBubbleWindow::BubblePosition::bottomRight);
  auto camera = camera_;
  auto* bubble = new CameraBubbleWindow(storage_, double(storage_.cameraDiameter()), position,
                                        [camera] { return camera->latestFrame(); });
  bubble->showBubble();
  bubble_ = bubble;
  // The target was chosen before the bubble came up: it goes into the target now.
  if (chosenTarget_) lockCameraBubbleForTarget(*chosenTarget_);
}

void HumanRecordingWorkflow::lockCameraBubbleForTarget(const RecordingTarget& target) {
  CameraBubbleWindow* bubble = bubble_.data();
  if (!bubble) return;
  const auto corner = CameraBubbleWindow::positionFrom(storage_.cameraPosition())
                          .value_or(CameraBubbleWindow::BubblePosition::bottomRight);
  QRectF rect;
  QString where;
  switch (target.kind) {
    case RecordingTarget::Kind::window:
      rect = WindowDiscovery::onScreenFrame(target.windowId).value_or(QRectF());
      where = QStringLiteral(" within ") + target.appName;
      break;
    case RecordingTarget::Kind::fullScreen:
      if (auto provider = DisplayProvider::shared()) {
        for (const PlatformDisplay& display : provider->displays()) {
          if (display.id == target.displayId) rect = display.frame;
        }
      }
      where = QStringLiteral(" on display");
      break;
    case RecordingTarget::Kind::region:
      rect = target.rect;
      where = QStringLiteral(" within region");
      break;
  }
  if (!rect.isEmpty() && !bubble->isWithinGlobalRect(rect)) {
    bubble->snapToCorner(corner, rect);
    Log::line(QStringLiteral("glimmerpad: camera snapped to ") + CameraBubbleWindow::positionText(corner) + where);
  }
  bubble->lock(target.kind == RecordingTarget::Kind::window ? std::optional<int64_t>(target.windowId)
                                                             : std::nullopt);
  if (rect.width() <= 0 || rect.height() <= 0) return;
  // Someone else's recording (an agent's) keeps its own picture: this start will be refused.
  if (recorder_->isRecording() && !recording_) return;
  const CameraCompositing circle = compositingFor(bubble->globalFrame(), rect);
  recorder_->setCameraCompositing(true, circle.relCenterX, circle.relCenterY, circle.diameterFraction);
  compositingSet_ = true;
}

void HumanRecordingWorkflow::started(const RecordingTarget& target, const QString& label, const QString& sessionId) {
  sessionId_ = sessionId;
  setState(true, false, label);
  showRecordingIndicator(label);
  switch (target.kind) {
    case RecordingTarget::Kind::window:
      border_ = RecordingBorderWindow::forWindow(target.windowId);
      break;
    case RecordingTarget::Kind::fullScreen:
      border_ = RecordingBorderWindow::forDisplay(target.displayId);
      break;
    case RecordingTarget::Kind::region:
      border_ = RecordingBorderWindow::forRegion(target.rect);
      break;
  }
  showRecordingDim(target);
  Log::line(QStringLiteral("glimmerpad: human recording started for ") + Log::excerpt(label));
}

void HumanRecordingWorkflow::showRecordingIndicator(const QString& label) {
  auto recorder = recorder_;
  auto* indicator = new RecordingIndicatorWindow(label, [recorder] { return recorder->activeElapsed(); });
  std::weak_ptr<HumanRecordingWorkflow> weak = weak_from_this();
  indicator->onStop = [weak] {
    if (auto self = weak.lock()) self->stopHumanRecording(nullptr);
  };
  // Only the person's own session: after an agent stopped it and started its own, the pill
  // must not pause the agent's recording.
  const QString sessionId = sessionId_;
  indicator->onPause = [weak, recorder, sessionId] {
    if (auto self = weak.lock())
      self->inBackground([recorder, sessionId] { recorder->pauseRecording(sessionId); return QString(); }, [](Outcome) {});
  };
  indicator->onResume = [weak, recorder, sessionId] {
    if (auto self = weak.lock())
      self->inBackground([recorder, sessionId] { recorder->resumeRecording(sessionId); return QString(); }, [](Outcome) {});
  };
  indicator->show();
  indicator->raise();
  indicator_ = indicator;
}

void HumanRecordingWorkflow::showRecordingDim(const RecordingTarget& target) {
  // Without a compositor a dimming panel would be black: the border alone marks the target.
  auto compositor = CompositorInfo::shared();
  if (!compositor || !compositor->isCompositing()) return;
  auto provider = DisplayProvider::shared();
  const auto screens = provider ? provider->displays() : std::vector<PlatformDisplay>{};
  for (const PlatformDisplay& screen : screens) {
    RecordingDimWindow* panel = nullptr;
    switch (target.kind) {
      case RecordingTarget::Kind::window:
        panel = RecordingDimWindow::forWindow(target.windowId, screen);
        break;
      case RecordingTarget::Kind::fullScreen:
        // Only the screens other than the recorded one darken.
        if (screen.id != target.displayId) panel = RecordingDimWindow::forOtherMonitor(screen);
        break;
      case RecordingTarget::Kind::region:
        panel = RecordingDimWindow::forRegion(target.rect, screen);
        break;
    }
    if (panel) dimWindows_.emplace_back(panel);
  }
}

void HumanRecordingWorkflow::closeRecordingWindows() {
  if (RecordingIndicatorWindow* indicator = indicator_.data()) {
    indicator->stopAndClose();
    indicator->deleteLater();
  }
  indicator_ = nullptr;
  if (RecordingBorderWindow* border = border_.data()) {
    border->stopAndClose();
    border->deleteLater();
  }
  border_ = nullptr;
  closeCameraBubble();
  stopCamera();
  for (auto& panel : dimWindows_) {
    if (!panel) continue;
    panel->stopAndClose();
    panel->deleteLater();
  }
  dimWindows_.clear();
}

void HumanRecordingWorkflow::recordingEnded() {
  setState(false, false, QString());
  closeRecordingWindows();
}

void HumanRecordingWorkflow::stoppedElsewhere(const QString& sessionId) {
  Log::line(QStringLiteral("glimmerpad: recording was already stopped elsewhere (session ") + sessionId +
            QStringLiteral(")"));
  endAttempt();
  recordingEnded();
  // Its folder was finished by whoever stopped it; the clipboard keeps what it held.
  ToastWindow::showRich(QStringLiteral("Recording already stopped"),
                        QStringLiteral("Ended elsewhere, such as by an agent · ") +
                            PlatformStrings::globalHotkeyCombination(QStringLiteral("H")) + QStringLiteral(" for History"),
                        QStringLiteral("exclamationmark.triangle.fill"), 4);
}

void HumanRecordingWorkflow::stopForQuit(std::function<void()> finished) {
  quitting_ = true;
  if (recording_) return stopHumanRecording(std::move(finished));
  // An agent's recording, or the person's start still under way (queued before this stop): the
  // recorder stops the usual way, so the folder gets its end frame and manifest.
  auto recorder = recorder_;
  inBackground(
      [recorder] { return recorder->isRecording() ? recorder->stopRecording() : QString(); },
      [finished = std::move(finished)](Outcome outcome) {
        if (!outcome.ok) Log::line(QStringLiteral("glimmerpad: stop recording failed: ") + outcome.value);
        if (finished) finished();
      });
}

void HumanRecordingWorkflow::stopHumanRecording(std::function<void()> finished) {
  const QString label = label_;
  const QString sessionId = sessionId_;
  std::weak_ptr<HumanRecordingWorkflow> weak = weak_from_this();
  auto recorder = recorder_;
  ++stopsInFlight_;
  // What the stop could not write, filled in on the worker.
  auto report = std::make_shared<ScreenRecorder::Stopped>();
  // Only this person's session is stopped: a recording an agent started after stopping this one
  // is not theirs to end.
  inBackground(
      [recorder, sessionId, report] {
        *report = recorder->stopRecordingReport(sessionId.isEmpty() ? std::nullopt
                                                                    : std::optional<QString>(sessionId));
        return report->sessionId;
      },
      [weak, label, sessionId, finished, report](Outcome outcome) {
        if (auto self = weak.lock()) self->stopped(outcome, sessionId, label, *report);
        if (finished) finished();
      });
}

void HumanRecordingWorkflow::stopped(const Outcome& outcome, const QString& sessionId, const QString& label,
                                     const ScreenRecorder::Stopped& report) {
  const QStringList& notSaved = report.notSaved;
  const QString& reason = report.reason;
  --stopsInFlight_;
  if (!outcome.ok) {
    Log::line(QStringLiteral("glimmerpad: stop recording failed: ") + outcome.value);
    // Stopped (or replaced) by someone else while the windows still show it: nothing will ever
    // stop it from here, so the windows go. A second Stop of a session already ended here (its
    // success may come back after this failure: the last outcome decides), or a failure of a
    // session still running, changes nothing.
    const bool stillOurs = !sessionId.isEmpty() && sessionId_ == sessionId && stopsInFlight_ == 0;
    if (stillOurs && recording_ && recorder_->recordingSessionId() != sessionId) stoppedElsewhere(sessionId);
    return;
  }
  endAttempt();
  recordingEnded();
  Log::line(QStringLiteral("glimmerpad: human recording stopped (session ") + outcome.value + QStringLiteral(")"));
  if (!report.manifestSaved) {
    // Not kept as a session: no clipboard text naming files that are not there. What the folder
    // holds all the same (a full disk leaves the video up to its last fragment) is said, with
    // where it is.
    if (report.videoSecondsKept && *report.videoSecondsKept > 0 && !report.sessionDir.isEmpty()) {
      ToastWindow::showRich(QStringLiteral("Recording saved in part"),
                            QStringLiteral("%1 s of video · ").arg(*report.videoSecondsKept, 0, 'f', 1) +
                                storage_.displayPath(report.sessionDir) + QStringLiteral(" (") +
                                reason + QStringLiteral(")"),
                            QStringLiteral("exclamationmark.triangle.fill"), 8);
    } else {
      ToastWindow::showRich(QStringLiteral("Recording not saved"), reason + QStringLiteral(" · nothing was copied"),
                            QStringLiteral("xmark.circle.fill"), 6);
    }
    return;
  }
  const QString path = storage_.displayPath(storage_.sessionDir(outcome.value));
  // The summary names the folder, SESSION.md and the start frame: all three exist.
  if (auto clipboard = Clipboard::shared()) {
    clipboard->clear();
    clipboard->setText(summaryText(label, path));
  }
  if (notSaved.isEmpty()) {
    ToastWindow::showRich(QStringLiteral("Recording saved"),
                          QStringLiteral("Copied to clipboard · ") +
                              PlatformStrings::globalHotkeyCombination(QStringLiteral("H")) +
                              QStringLiteral(" for GIF export"),
                          QStringLiteral("checkmark.circle.fill"), 4);
  } else {
    ToastWindow::showRich(QStringLiteral("Recording saved in part"),
                          QStringLiteral("Not saved: ") + notSavedSummary(notSaved) + QStringLiteral(" (") + reason +
                              QStringLiteral(") · Copied to clipboard"),
                          QStringLiteral("exclamationmark.triangle.fill"), 6);
  }
}

}  // namespace vm
