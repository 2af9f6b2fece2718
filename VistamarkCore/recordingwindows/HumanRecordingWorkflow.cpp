#include "recordingwindows/HumanRecordingWorkflow.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include "app/AppDelegate.h"
#include "app/CameraService.h"
#include "core/Log.h"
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

// Runs `work` on the workflow's own thread for recorder calls, then `done` with its outcome on
// the main thread: the session id, or the error's description. The recorder's calls block until
// its thread has run them, and that thread may itself hand picture work to Qt's thread pool
// (scaling, conversion): waiting for the recorder on a pool thread could take the last free
// pool thread that work needs, so no such wait happens on the pool.
struct Outcome {
  bool ok = false;
  QString value;
};

void inBackground(SerialQueue& calls, std::function<QString()> work, std::function<void(Outcome)> done) {
  calls.post([work = std::move(work), done = std::move(done)]() mutable {
    Outcome outcome;
    try {
      outcome.value = work();
      outcome.ok = true;
    } catch (const std::exception& error) {
      outcome.value = describe(error);
    }
    // Handed on whole: this closure keeps no reference to the workflow once it has run.
    QMetaObject::invokeMethod(QCoreApplication::instance(),
                              [done = std::move(done), outcome] { done(outcome); }, Qt::QueuedConnection);
  });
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

HumanRecordingWorkflow::HumanRecordingWorkflow(std::shared_ptr<ScreenRecorder> recorder,
                                               std::shared_ptr<RecordingTargetPicker> picker,
                                               std::shared_ptr<CameraService> camera)
    : recorder_(std::move(recorder)),
      picker_(std::move(picker)),
      camera_(std::move(camera)),
      recorderCalls_(std::make_shared<SerialQueue>("recorder-calls")) {}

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

void HumanRecordingWorkflow::toggleRecording(AppDelegate& delegate) {
  if (delegate.isRecording) {
    stopHumanRecording(delegate, nullptr);
  } else {
    startHumanRecording(delegate);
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

void HumanRecordingWorkflow::closeCameraBubble(AppDelegate& delegate) {
  if (auto* bubble = qobject_cast<CameraBubbleWindow*>(delegate.cameraBubble.data())) {
    bubble->stopAndClose();
    bubble->deleteLater();
  }
  delegate.cameraBubble = nullptr;
}

void HumanRecordingWorkflow::endAttempt() {
  attemptLive_ = false;
  chosenTarget_.reset();
  compositingSet_ = false;
  sessionId_.clear();
}

void HumanRecordingWorkflow::startHumanRecording(AppDelegate& delegate) {
  if (delegate.isStartingRecording) {
    Log::line(QStringLiteral("glimmerpad: recording start already in progress"));
    return;
  }
  delegate.isStartingRecording = true;
  ++attempt_;
  attemptLive_ = true;
  chosenTarget_.reset();
  compositingSet_ = false;
  showCameraBubbleForPicker(delegate);
  QPointer<AppDelegate> weak(&delegate);
  auto self = shared_from_this();
  picker_->show([self, weak](std::optional<RecordingTarget> target) {
    if (!target || !weak) {
      Log::line(QStringLiteral("glimmerpad: recording cancelled"));
      self->endAttempt();
      if (weak) self->closeCameraBubble(*weak);
      self->stopCamera();
      if (weak) weak->isStartingRecording = false;
      return;
    }
    const QString label = targetLabel(*target);
    // The recorded application comes to the front; whether it could is not needed here.
    if (target->kind == RecordingTarget::Kind::window) WindowDiscovery::activateWindow(target->appName);
    self->chosenTarget_ = *target;
    self->lockCameraBubbleForTarget(*weak, *target);
    // The start frame is grabbed from the screen: give the window manager, the compositor and the
    // windows below a moment to redraw without the picker's panels, or they are recorded too.
    const RecordingTarget chosen = *target;
    QTimer::singleShot(kPickerSettleMs, [self, weak, chosen, label] {
      if (!weak) {
        self->endAttempt();
        self->stopCamera();
        return;
      }
      self->startRecorder(*weak, chosen, label);
    });
  });
}

void HumanRecordingWorkflow::startRecorder(AppDelegate& delegate, const RecordingTarget& chosen, const QString& label) {
  QPointer<AppDelegate> weak(&delegate);
  auto self = shared_from_this();
  auto recorder = recorder_;
  // A start refused because nothing can be written is the person's to know; other refusals
  // (an agent's recording holds the recorder) stay in the log.
  auto notSaved = std::make_shared<QString>();
  inBackground(
      *recorderCalls_,
      [recorder, chosen, notSaved] {
        try {
          return recorder->startRecording(chosen, 1000, QStringLiteral("human"));
        } catch (const VistamarkError& error) {
          if (error.kind() == VistamarkError::Kind::notSaved) *notSaved = error.argumentText();
          throw;
        }
      },
               [self, weak, chosen, label, notSaved](Outcome outcome) {
                 if (!weak) return;
                 if (!outcome.ok) {
                   Log::line(QStringLiteral("glimmerpad: recording failed: ") + outcome.value);
                   if (!notSaved->isEmpty()) {
                     QString why = notSaved->section(QStringLiteral(": "), 1, -1);
                     if (!why.isEmpty()) why[0] = why[0].toUpper();
                     ToastWindow::showRich(QStringLiteral("Recording not started"), why,
                                           QStringLiteral("xmark.circle.fill"), 6);
                   }
                   weak->isStartingRecording = false;
                   // The circle was meant for this recording only.
                   if (self->compositingSet_ && !self->recorder_->isRecording())
                     self->recorder_->setCameraCompositing(false, 0.85, 0.85, 0.1);
                   self->endAttempt();
                   self->closeCameraBubble(*weak);
                   self->stopCamera();
                   return;
                 }
                 self->started(*weak, chosen, label, outcome.value);
               });
}

void HumanRecordingWorkflow::showCameraBubbleForPicker(AppDelegate& delegate) {
  if (!StorageManager::shared().enableCamera() || !camera_) return;
  closeCameraBubble(delegate);
  QPointer<AppDelegate> weak(&delegate);
  auto self = shared_from_this();
  auto camera = camera_;
  const uint64_t attempt = attempt_;
  QThreadPool::globalInstance()->start([self, weak, camera, attempt] {
    if (!camera->requestPermission()) {
      if (camera->hasDevice()) {
        Log::line(QStringLiteral("glimmerpad: camera permission denied, skipping bubble"));
        return;
      }
      // The camera is switched on but none is connected: the person is told, once per recording.
      Log::line(QStringLiteral("glimmerpad: camera is on but no camera is connected, skipping bubble"));
      const std::optional<QString> chosen = StorageManager::shared().cameraDeviceId();
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [chosen] {
            ToastWindow::showRich(QStringLiteral("No camera found"),
                                  (chosen ? QStringLiteral("“") + *chosen + QStringLiteral("” is not connected")
                                          : QStringLiteral("No camera is connected")) +
                                      QStringLiteral(" · recording without the camera"),
                                  QStringLiteral("video.slash"), 4);
          },
          Qt::QueuedConnection);
      return;
    }
    camera->start();
    // The bubble opens with a picture rather than black.
    QThread::msleep(kBubbleDelayMs);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, weak, attempt] {
          if (weak) {
            self->bubbleArrived(*weak, attempt);
          } else if (!self->attemptLive_) {
            self->stopCamera();
          }
        },
        Qt::QueuedConnection);
  });
}

void HumanRecordingWorkflow::bubbleArrived(AppDelegate& delegate, uint64_t attempt) {
  if (attempt != attempt_ || !attemptLive_) {
    // The picker was cancelled, the start failed or the recording ended while the camera was
    // starting: no bubble, and the camera goes off again unless a newer attempt uses it.
    Log::line(QStringLiteral("glimmerpad: camera bubble arrived after the picker closed; camera stopped"));
    if (!attemptLive_) stopCamera();
    return;
  }
  auto& storage = StorageManager::shared();
  const auto position = CameraBubbleWindow::positionFrom(storage.cameraPosition())
                            .value_or(CameraBubbleWindow::BubblePosition::bottomRight);
  auto camera = camera_;
  auto* bubble = new CameraBubbleWindow(double(storage.cameraDiameter()), position,
                                        [camera] { return camera->latestFrame(); });
  bubble->showBubble();
  delegate.cameraBubble = bubble;
  // The target was chosen before the bubble came up: it goes into the target now.
  if (chosenTarget_) lockCameraBubbleForTarget(delegate, *chosenTarget_);
}

void HumanRecordingWorkflow::lockCameraBubbleForTarget(AppDelegate& delegate, const RecordingTarget& target) {
  auto* bubble = qobject_cast<CameraBubbleWindow*>(delegate.cameraBubble.data());
  if (!bubble) return;
  const auto corner = CameraBubbleWindow::positionFrom(StorageManager::shared().cameraPosition())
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
  if (recorder_->isRecording() && !delegate.isRecording) return;
  const CameraCompositing circle = compositingFor(bubble->globalFrame(), rect);
  recorder_->setCameraCompositing(true, circle.relCenterX, circle.relCenterY, circle.diameterFraction);
  compositingSet_ = true;
}

void HumanRecordingWorkflow::started(AppDelegate& delegate, const RecordingTarget& target, const QString& label,
                                     const QString& sessionId) {
  sessionId_ = sessionId;
  delegate.isRecording = true;
  delegate.isStartingRecording = false;
  delegate.recordingAppName = label;
  delegate.updateMenuBarIcon();
  showRecordingIndicator(delegate, label);
  QWidget* border = nullptr;
  switch (target.kind) {
    case RecordingTarget::Kind::window:
      border = RecordingBorderWindow::forWindow(target.windowId);
      break;
    case RecordingTarget::Kind::fullScreen:
      border = RecordingBorderWindow::forDisplay(target.displayId);
      break;
    case RecordingTarget::Kind::region:
      border = RecordingBorderWindow::forRegion(target.rect);
      break;
  }
  delegate.recordingBorder = border;
  showRecordingDim(delegate, target);
  Log::line(QStringLiteral("glimmerpad: human recording started for ") + label);
}

void HumanRecordingWorkflow::showRecordingIndicator(AppDelegate& delegate, const QString& label) {
  auto recorder = recorder_;
  auto* indicator = new RecordingIndicatorWindow(label, [recorder] { return recorder->activeElapsed(); });
  QPointer<AppDelegate> weak(&delegate);
  auto self = shared_from_this();
  indicator->onStop = [self, weak] {
    if (weak) self->stopHumanRecording(*weak, nullptr);
  };
  // Only the person's own session: after an agent stopped it and started its own, the pill
  // must not pause the agent's recording.
  const QString sessionId = sessionId_;
  auto calls = recorderCalls_;
  indicator->onPause = [calls, recorder, sessionId] {
    inBackground(*calls, [recorder, sessionId] { recorder->pauseRecording(sessionId); return QString(); }, [](Outcome) {});
  };
  indicator->onResume = [calls, recorder, sessionId] {
    inBackground(*calls, [recorder, sessionId] { recorder->resumeRecording(sessionId); return QString(); }, [](Outcome) {});
  };
  indicator->show();
  indicator->raise();
  delegate.recordingIndicator = indicator;
}

void HumanRecordingWorkflow::showRecordingDim(AppDelegate& delegate, const RecordingTarget& target) {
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
    if (panel) delegate.recordingDimWindows.emplace_back(panel);
  }
}

void HumanRecordingWorkflow::closeRecordingWindows(AppDelegate& delegate) {
  auto close = [](QPointer<QWidget>& field) {
    if (auto* indicator = qobject_cast<RecordingIndicatorWindow*>(field.data())) {
      indicator->stopAndClose();
    } else if (auto* border = qobject_cast<RecordingBorderWindow*>(field.data())) {
      border->stopAndClose();
    } else if (auto* dim = qobject_cast<RecordingDimWindow*>(field.data())) {
      dim->stopAndClose();
    } else if (field) {
      field->hide();
    }
    if (field) field->deleteLater();
    field = nullptr;
  };
  close(delegate.recordingIndicator);
  close(delegate.recordingBorder);
  closeCameraBubble(delegate);
  stopCamera();
  for (auto& panel : delegate.recordingDimWindows) close(panel);
  delegate.recordingDimWindows.clear();
}

void HumanRecordingWorkflow::recordingEnded(AppDelegate& delegate) {
  delegate.isRecording = false;
  delegate.recordingAppName.clear();
  delegate.updateMenuBarIcon();
  closeRecordingWindows(delegate);
}

void HumanRecordingWorkflow::stoppedElsewhere(AppDelegate& delegate, const QString& sessionId) {
  Log::line(QStringLiteral("glimmerpad: recording was already stopped elsewhere (session ") + sessionId +
            QStringLiteral(")"));
  endAttempt();
  recordingEnded(delegate);
  // Its folder was finished by whoever stopped it; the clipboard keeps what it held.
  ToastWindow::showRich(QStringLiteral("Recording already stopped"),
                        QStringLiteral("Ended elsewhere, such as by an agent · ") +
                            PlatformStrings::globalHotkeyCombination(QStringLiteral("H")) + QStringLiteral(" for History"),
                        QStringLiteral("exclamationmark.triangle.fill"), 4);
}

void HumanRecordingWorkflow::stopHumanRecording(AppDelegate& delegate, std::function<void()> finished) {
  const QString label = delegate.recordingAppName;
  const QString sessionId = sessionId_;
  QPointer<AppDelegate> weak(&delegate);
  auto self = shared_from_this();
  auto recorder = recorder_;
  ++stopsInFlight_;
  // What the stop could not write, filled in on the worker.
  auto report = std::make_shared<ScreenRecorder::Stopped>();
  // Only this person's session is stopped: a recording an agent started after stopping this one
  // is not theirs to end.
  inBackground(
      *recorderCalls_,
      [recorder, sessionId, report] {
        *report = recorder->stopRecordingReport(sessionId.isEmpty() ? std::nullopt
                                                                    : std::optional<QString>(sessionId));
        return report->sessionId;
      },
      [self, weak, label, sessionId, finished, report](Outcome outcome) {
        --self->stopsInFlight_;
        if (!outcome.ok) {
          Log::line(QStringLiteral("glimmerpad: stop recording failed: ") + outcome.value);
          // Stopped (or replaced) by someone else while the windows still show it: nothing will
          // ever stop it from here, so the windows go. A second Stop of a session already ended
          // here (its success may come back after this failure: the last outcome decides), or a
          // failure of a session still running, changes nothing.
          const bool stillOurs = !sessionId.isEmpty() && self->sessionId_ == sessionId && self->stopsInFlight_ == 0;
          if (stillOurs && weak && weak->isRecording && self->recorder_->recordingSessionId() != sessionId)
            self->stoppedElsewhere(*weak, sessionId);
          if (finished) finished();
          return;
        }
        self->endAttempt();
        if (weak) self->recordingEnded(*weak);
        Log::line(QStringLiteral("glimmerpad: human recording stopped (session ") + outcome.value +
                  QStringLiteral(")"));
        if (!report->manifestSaved) {
          // Not kept as a session: no clipboard text naming files that are not there. What the
          // folder holds all the same (a full disk leaves the video up to its last fragment) is
          // said, with where it is.
          if (report->videoSecondsKept && *report->videoSecondsKept > 0 && !report->sessionDir.isEmpty()) {
            ToastWindow::showRich(QStringLiteral("Recording saved in part"),
                                  QStringLiteral("%1 s of video · ").arg(*report->videoSecondsKept, 0, 'f', 1) +
                                      StorageManager::shared().displayPath(report->sessionDir) + QStringLiteral(" (") +
                                      report->reason + QStringLiteral(")"),
                                  QStringLiteral("exclamationmark.triangle.fill"), 8);
          } else {
            ToastWindow::showRich(QStringLiteral("Recording not saved"),
                                  report->reason + QStringLiteral(" · nothing was copied"),
                                  QStringLiteral("xmark.circle.fill"), 6);
          }
          if (finished) finished();
          return;
        }
        auto& storage = StorageManager::shared();
        const QString path = storage.displayPath(storage.sessionDir(outcome.value));
        // The summary names the folder, SESSION.md and the start frame: all three exist.
        if (auto clipboard = Clipboard::shared()) {
          clipboard->clear();
          clipboard->setText(summaryText(label, path));
        }
        if (report->notSaved.isEmpty()) {
          ToastWindow::showRich(QStringLiteral("Recording saved"),
                                QStringLiteral("Copied to clipboard · ") +
                                    PlatformStrings::globalHotkeyCombination(QStringLiteral("H")) +
                                    QStringLiteral(" for GIF export"),
                                QStringLiteral("checkmark.circle.fill"), 4);
        } else {
          ToastWindow::showRich(QStringLiteral("Recording saved in part"),
                                QStringLiteral("Not saved: ") + notSavedSummary(report->notSaved) +
                                    QStringLiteral(" (") + report->reason + QStringLiteral(") · Copied to clipboard"),
                                QStringLiteral("exclamationmark.triangle.fill"), 6);
        }
        if (finished) finished();
      });
}

}  // namespace vm
