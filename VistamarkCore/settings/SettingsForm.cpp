/*
 * Holds the state behind the settings pages and writes changes through to storage, send targets
 * and the login item. The constructor copies the stored values; after that a typical setter
 * compares, updates the copy, stores the value and emits changed, on which views can read the form
 * again. refreshStats rereads what can change outside the form: usage, the agent endpoint and the
 * login entry. Effects on the desktop go through replaceable functions in the dependencies, and
 * answers that may arrive late check that the form still exists.
 */
#include "settings/SettingsForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <set>

#include "agent/MCPEndpoint.h"
#include "core/Log.h"
#include "core/PlatformStrings.h"
#include "core/Preferences.h"
#include "core/SendTargets.h"
#include "widgets/ToastWindow.h"
#include "platform/Clipboard.h"
#include "platform/Workspace.h"
#include "recording/CameraBorder.h"
#include "settings/CameraAuthorization.h"
#include "settings/DesktopOpener.h"
#include "settings/LoginItem.h"
#include "settings/McpRegistrationCommand.h"
#include "settings/SupportContact.h"

namespace vm {
namespace {

constexpr const char* kDisabledAppsKey = "DirectSendDisabledApps";
constexpr const char* kBaseDirectoryKey = "StorageBaseDirectory";

// Visible entries of a folder (what the person would call its content).
int visibleEntryCount(const QString& dir) {
  // Hidden files are left out because QDir::Hidden is not set; a missing folder counts as 0.
  return int(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

// Ordinal order of Unicode scalar values, after canonical composition.
bool scalarLess(const QString& a, const QString& b) {
  // Composing first makes "é" equal whether stored as one character or as "e" plus an accent.
  // UCS-4 matters above U+FFFF: in UTF-16, U+1F600 starts with the unit D83D and would sort before
  // U+FF21. Case counts, so "Zed" comes before "apple".
  auto left = a.normalized(QString::NormalizationForm_C).toUcs4();
  auto right = b.normalized(QString::NormalizationForm_C).toUcs4();
  return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

}  // namespace

SettingsDependencies SettingsDependencies::forThisApplication(StorageManager& storage, SendTargets& sendTargets,
                                                              Preferences& preferences,
                                                              std::shared_ptr<CameraAuthorization> camera,
                                                              std::shared_ptr<Workspace> workspace,
                                                              std::shared_ptr<Clipboard> clipboard) {
  SettingsDependencies deps;
  // These three are plain pointers to objects owned elsewhere, which must outlive the form; the
  // camera, workspace and clipboard are shared.
  deps.storage = &storage;
  deps.sendTargets = &sendTargets;
  deps.preferences = &preferences;
  deps.loginItem = std::make_shared<LoginItem>(LoginItem::forThisApplication());
  deps.camera = std::move(camera);
  deps.workspace = std::move(workspace);
  deps.clipboard = std::move(clipboard);
  deps.readEndpoint = [] { return MCPEndpoint::readFile(MCPEndpoint::defaultFilePath()); };
  deps.toast = [](const QString& title, const std::optional<QString>& subtitle,
                  const std::optional<QString>& icon, double seconds) {
    ToastWindow::showRich(title, subtitle, icon, seconds);
  };
  deps.openUrl = [](const QUrl& url, std::function<void(bool)> done) {
    // A local file is handed over as a plain path, anything else as a fully encoded URL.
    DesktopOpener::open(url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded),
                        QCoreApplication::instance(), std::move(done));
  };
  QString executable = QCoreApplication::applicationFilePath();
  // An empty path leaves the field unset, and the registration command then falls back to the bare
  // program name.
  if (!executable.isEmpty()) deps.executablePath = executable;
  deps.ownPid = int32_t(QCoreApplication::applicationPid());
  return deps;
}

SettingsForm::SettingsForm(SettingsDependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {
  // Storage, preferences and send targets are used without a check and must be set. The login
  // item, camera, workspace, clipboard and the functions may be absent and are tested before use.
  StorageManager& storage = *deps_.storage;
  saveRawVideo_ = storage.saveRawVideo();
  videoFps_ = int(storage.videoFps());
  showCursorInRecording_ = storage.showCursorInRecording();
  enableCamera_ = storage.enableCamera();
  cameraDiameter_ = int(storage.cameraDiameter());
  cameraPosition_ = storage.cameraPosition();
  cameraBorderColor_ = storage.cameraBorderColor();
  // Limits the 64-bit value before narrowing: 5000000000 becomes 2147483647 instead of wrapping.
  // The range 1 to 90 is applied only in setRetentionDays.
  retentionDays_ = int(std::min<int64_t>(storage.retentionDays(), std::numeric_limits<int>::max()));
  customPath_ = storage.baseDir();
  // Decided by whether the preference exists, not by comparing paths, so a stored path equal to
  // the default still counts as custom.
  isDefaultPath_ = !deps_.preferences->stringValue(kBaseDirectoryKey).has_value();
  launchAtLogin_ = deps_.loginItem && deps_.loginItem->isEnabled();
  sendEnabled_ = deps_.sendTargets->featureEnabled();
  customTargets_ = deps_.sendTargets->customTargets();

  QStringList disabled = deps_.preferences->stringListValue(kDisabledAppsKey).value_or(QStringList());
  std::vector<SendTarget> all = SendTargets::defaults();
  all.insert(all.end(), customTargets_.begin(), customTargets_.end());
  // Only switched-off targets are listed in the preference, so a target not mentioned there starts
  // as on.
  for (const SendTarget& target : all) sendAppToggles_[target.bundleID] = !disabled.contains(target.bundleID);
}

SettingsForm::~SettingsForm() = default;

void SettingsForm::refreshStats() {
  usageStats_ = deps_.storage->usageStats();
  mcpEndpoint_ = deps_.readEndpoint ? deps_.readEndpoint() : std::nullopt;
  // A registration that did not leave us enabled turns the switch off, which unregisters.
  setLaunchAtLogin(deps_.loginItem && deps_.loginItem->isEnabled());
  // Needed even though setLaunchAtLogin emits too, because that happens only when the login state
  // differed. Listeners can therefore hear the signal twice in one refresh.
  emit changed();
}

// General

void SettingsForm::setLaunchAtLogin(bool on) {
  if (on == launchAtLogin_) return;
  // The copy holds what was asked for, not the outcome; refreshStats later compares it with the
  // entry on disk.
  launchAtLogin_ = on;
  if (deps_.loginItem) deps_.loginItem->setEnabled(on);
  emit changed();
}

// Recording

void SettingsForm::setShowCursorInRecording(bool on) {
  // Returning on an equal value avoids a needless write and keeps a listener that sets the same
  // value again from looping.
  if (on == showCursorInRecording_) return;
  showCursorInRecording_ = on;
  deps_.storage->setShowCursorInRecording(on);
  emit changed();
}

void SettingsForm::setSaveRawVideo(bool on) {
  if (on == saveRawVideo_) return;
  saveRawVideo_ = on;
  deps_.storage->setSaveRawVideo(on);
  emit changed();
}

void SettingsForm::setVideoFps(int fps) {
  // Limiting comes before the comparison: with 60 in place, a request for 75 becomes 60 and
  // changes nothing.
  fps = std::clamp(fps, 1, 60);
  if (fps == videoFps_) return;
  videoFps_ = fps;
  deps_.storage->setVideoFps(fps);
  emit changed();
}

void SettingsForm::setCameraDiameter(int diameter) {
  // The same limits as the slider in RecordingTab.
  diameter = std::clamp(diameter, 60, 240);
  if (diameter == cameraDiameter_) return;
  cameraDiameter_ = diameter;
  deps_.storage->setCameraDiameter(diameter);
  emit changed();
}

void SettingsForm::setCameraPosition(const QString& position) {
  if (position == cameraPosition_) return;
  cameraPosition_ = position;
  deps_.storage->setCameraPosition(position);
  emit changed();
}

void SettingsForm::setCameraBorderColor(const QString& border) {
  if (border == cameraBorderColor_) return;
  cameraBorderColor_ = border;
  deps_.storage->setCameraBorderColor(border);
  emit changed();
}

void SettingsForm::setEnableCamera(bool on) {
  if (on == enableCamera_) return;
  enableCamera_ = on;
  deps_.storage->setEnableCamera(on);
  // Listeners see the switch on before access is requested; a refusal turns it off again below.
  emit changed();
  if (!on || !deps_.camera) return;
  // Each switch to on asks on its own and handles its own answer, even after the window closed.
  QPointer<SettingsForm> form(this);
  deps_.camera->requestAccess([form](DeviceAccess access) {
    if (!form) return;
    if (access != DeviceAccess::granted) {
      form->setEnableCamera(false);
      // setEnableCamera returns early if the switch was already turned off in the meantime, so the
      // stored value is also written directly.
      form->deps_.storage->setEnableCamera(false);
      if (form->deps_.toast) {
        // The second argument is false only when there is no camera at all, which separates that
        // case from refused access.
        const auto notice =
            PlatformStrings::deviceNotice(PlatformStrings::Device::camera, access != DeviceAccess::absent);
        form->deps_.toast(notice.title, notice.subtitle, QStringLiteral("video.slash"), 4.0);
      }
    }
    // Runs after every answer, granted or not, as long as the form exists.
    if (form->reclaimWindow) form->reclaimWindow();
  });
}

const std::vector<SettingsChoice>& SettingsForm::cameraPositions() {
  static const std::vector<SettingsChoice> choices = {
      {QStringLiteral("Bottom Right"), QStringLiteral("bottom-right")},
      {QStringLiteral("Bottom Left"), QStringLiteral("bottom-left")},
      {QStringLiteral("Top Right"), QStringLiteral("top-right")},
      {QStringLiteral("Top Left"), QStringLiteral("top-left")},
  };
  return choices;
}

const std::vector<SettingsChoice>& SettingsForm::cameraBorders() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::vector<SettingsChoice> choices = [] {
    std::vector<SettingsChoice> list;
    for (const QString& name : CameraBorder::presetOrder()) {
      auto label = CameraBorder::displayNames().find(name);
      // A preset without a display name is shown under its stored name.
      list.push_back({label == CameraBorder::displayNames().end() ? name : label->second, name});
    }
    return list;
  }();
  return choices;
}

// Direct Send

void SettingsForm::setSendEnabled(bool on) {
  if (on == sendEnabled_) return;
  sendEnabled_ = on;
  deps_.sendTargets->setFeatureEnabled(on);
  emit changed();
}

bool SettingsForm::appEnabled(const QString& bundleID) const {
  auto it = sendAppToggles_.find(bundleID);
  // An application without an entry counts as on, the same rule the constructor applies.
  return it == sendAppToggles_.end() || it->second;
}

void SettingsForm::setAppEnabled(const QString& bundleID, bool on) {
  sendAppToggles_[bundleID] = on;
  deps_.sendTargets->setEnabled(on, bundleID);
  emit changed();
}

std::vector<SendTarget> SettingsForm::builtInTargets(SendTargetKind kind) {
  std::vector<SendTarget> targets;
  for (const SendTarget& target : SendTargets::defaults()) {
    if (target.kind == kind) targets.push_back(target);
  }
  return targets;
}

void SettingsForm::removeCustomTarget(const QString& bundleID) {
  deps_.sendTargets->removeCustomTarget(bundleID);
  // The list is read back instead of edited here, so the copy matches what SendTargets kept. The
  // toggle of the removed application stays in sendAppToggles_.
  customTargets_ = deps_.sendTargets->customTargets();
  emit changed();
}

void SettingsForm::addCustomTarget(const AddableApp& app) {
  deps_.sendTargets->addCustomTarget(app.name, app.bundleID);
  // An application added again starts as on, whatever its toggle was before.
  sendAppToggles_[app.bundleID] = true;
  customTargets_ = deps_.sendTargets->customTargets();
  emit changed();
}

std::vector<AddableApp> SettingsForm::addableApps() const {
  // Known targets are the built-in ones plus a fresh custom list, so an application already
  // offered as a target is not suggested again.
  std::vector<SendTarget> known = SendTargets::defaults();
  auto custom = deps_.sendTargets->customTargets();
  known.insert(known.end(), custom.begin(), custom.end());
  auto isKnown = [&](const QString& appId) {
    if (appId == deps_.ownAppId) return true;
    return std::any_of(known.begin(), known.end(),
                       [&](const SendTarget& target) { return target.matchesApplicationId(appId); });
  };

  std::vector<AddableApp> apps;
  std::set<QString> taken;
  if (!deps_.workspace) return apps;
  for (const RunningApplication& running : deps_.workspace->runningApplications()) {
    if (!running.regular || running.pid == deps_.ownPid) continue;
    if (running.appId.isEmpty() || !running.name || running.name->isEmpty()) continue;
    // The first process with an id wins. The name check has to come earlier: otherwise a nameless
    // process could claim the id and keep out a named one that follows.
    if (isKnown(running.appId) || !taken.insert(running.appId).second) continue;
    apps.push_back({*running.name, running.appId});
  }
  // Applications with equal names keep the order in which the workspace listed them.
  std::stable_sort(apps.begin(), apps.end(),
                   [](const AddableApp& a, const AddableApp& b) { return scalarLess(a.name, b.name); });
  return apps;
}

// AI Agent

QString SettingsForm::mcpCommand() const {
  return mcpRegistrationCommand(deps_.executablePath);
}

void SettingsForm::copyMCPCommand() {
  if (deps_.clipboard) {
    deps_.clipboard->clear();
    deps_.clipboard->setText(mcpCommand());
  }
  mcpCopied_ = true;
  emit changed();
  // Passing this as the context drops the timer if the form is destroyed first.
  QTimer::singleShot(kCopiedResetMs, this, [this] {
    mcpCopied_ = false;
    emit changed();
  });
}

QString SettingsForm::hostStatusText() const {
  if (!mcpEndpoint_) return QStringLiteral("Host not running");
  return QStringLiteral("Host running · ") + mcpEndpoint_->url;
}

// Storage

QString SettingsForm::locationText() const {
  return isDefaultPath_ ? QStringLiteral("~/.glimmerpad/ (default)") : customPath_;
}

QString SettingsForm::dataDirectory() const { return deps_.storage->baseDir(); }

void SettingsForm::openDataDirectory() {
  const QString folder = deps_.storage->baseDir();
  openOrSay(QUrl::fromLocalFile(folder), QStringLiteral("Couldn't open ") + PlatformStrings::fileManager(),
            deps_.storage->displayPath(folder));
}

void SettingsForm::openSupportMail(const QString& subject) {
  openOrSay(SupportContact::mailUrl(subject), QStringLiteral("Couldn't open a mail app"),
            QStringLiteral("Write to ") + SupportContact::email());
}

void SettingsForm::openOrSay(const QUrl& url, const QString& failure, const QString& detail) {
  QPointer<SettingsForm> form(this);
  // Captures everything by value because the answer may come after the form is gone. The failure
  // is still logged then, and only the toast is skipped.
  auto failed = [form, url, failure, detail] {
    Log::line(QStringLiteral("glimmerpad: could not open %1").arg(url.toString()));
    if (form && form->deps_.toast) form->deps_.toast(failure, detail, QStringLiteral("xmark.circle.fill"), 4.0);
  };
  // A missing opener or an invalid URL is reported at once, without waiting for a callback.
  if (!deps_.openUrl || !url.isValid()) return failed();
  deps_.openUrl(url, [failed](bool opened) {
    if (!opened) failed();
  });
}

void SettingsForm::resetDirectory() {
  deps_.storage->setBaseDirectory(std::nullopt);
  isDefaultPath_ = true;
  // Read after the reset, so it is the folder storage now uses.
  customPath_ = deps_.storage->baseDir();
  refreshStats();
}

std::optional<QString> SettingsForm::adoptionQuestion(const QString& path) const {
  QString chosen = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  // Cleaning both sides makes "/data/x/" equal to "/data/x". The folder already in use needs no
  // question, and nullopt means exactly that.
  if (chosen == QDir::cleanPath(deps_.storage->baseDir())) return std::nullopt;
  int captures = visibleEntryCount(chosen + QStringLiteral("/captures"));
  int sessions = visibleEntryCount(chosen + QStringLiteral("/sessions"));
  // One item in either folder is enough to ask.
  if (captures == 0 && sessions == 0) return std::nullopt;
  return QStringLiteral("“%1” already holds %2 item(s) in “captures” and %3 in “sessions”. "
                        "Glimmerpad will show them in History, and “Clean Up Now” and the "
                        "retention period will delete them. Use this folder anyway?")
      .arg(deps_.storage->displayPath(chosen))
      .arg(captures)
      .arg(sessions);
}

void SettingsForm::chooseDirectory(const QString& path) {
  deps_.storage->setBaseDirectory(path);
  customPath_ = path;
  isDefaultPath_ = false;
  // Comes last so that the usage figures describe the new folder; it also emits changed.
  refreshStats();
}

void SettingsForm::setRetentionDays(int days) {
  // A request for 0 becomes 1 and one for 365 becomes 90.
  days = std::clamp(days, 1, 90);
  if (days == retentionDays_) return;
  retentionDays_ = days;
  deps_.storage->setRetentionDays(days);
  emit changed();
}

void SettingsForm::cleanUpNow() {
  int64_t deleted = deps_.storage->cleanupAll();
  cleanupMessage_ = deleted < 1 ? QStringLiteral("Already empty")
                                : QStringLiteral("Deleted %1 item(s)").arg(deleted);
  // Updates the figures after the deletion and emits changed, which also makes the message just
  // set visible.
  refreshStats();
  // Each clean-up clears the message three seconds later, whichever message is shown by then.
  QTimer::singleShot(kCleanupMessageMs, this, [this] {
    cleanupMessage_.reset();
    emit changed();
  });
}

}  // namespace vm
