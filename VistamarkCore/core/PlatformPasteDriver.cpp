/*
 * Carries out a direct send on the desktop: it activates the target's process, fills the clipboard
 * and types Ctrl+V. activate() must come first, because it records the application ids that
 * targetHasFocus() compares with the focus owner. The caller asks targetHasFocus() before each
 * paste(), since paste() does not check it, and then awaits settle(). Both waits suspend the
 * coroutine, so the event loop goes on running.
 */
#include "core/PlatformPasteDriver.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QImage>

#include <algorithm>

#include "core/Log.h"
#include "core/SendTarget.h"
#include "platform/Clipboard.h"
#include "platform/KeySynthesizer.h"
#include "platform/Workspace.h"

namespace vm {
namespace {

constexpr uint32_t kKeysymControlL = 0xffe3;
constexpr uint32_t kKeysymV = 0x0076;

// Rounds to the nearest millisecond, 0.0126 s giving 13 ms, and turns a negative time into no
// wait.
std::chrono::milliseconds toMs(double seconds) {
  return std::chrono::milliseconds(std::max<int64_t>(0, int64_t(seconds * 1000.0 + 0.5)));
}

}  // namespace

std::vector<int32_t> PlatformPasteDriver::targetPids(const QStringList& appIds) {
  std::vector<int32_t> pids;
  for (const auto& app : Workspace::shared()->runningApplications())
    if (!app.appId.isEmpty() && appIds.contains(app.appId)) pids.push_back(app.pid);
  return pids;
}

QCoro::Task<bool> PlatformPasteDriver::activate(const QString& bundleID) {
  // Stored before the first early return, so a failed activation still replaces the previous
  // target and later focus checks do not match the old one.
  targetAppIds_ = SendTarget::applicationIds(bundleID);
  std::vector<int32_t> pids = targetPids(targetAppIds_);
  // A target that is not running is not launched.
  if (pids.empty()) co_return false;
  if (!Workspace::shared()->activate(pids.front())) co_return false;

  // Give the window manager time to move the focus; the check before each paste decides.
  QElapsedTimer waited;
  waited.start();
  // Polls every 20 ms until the focus arrives or kFocusTimeout has passed. A timeout is not
  // reported: the result is still true, so true does not prove that the target has the focus.
  while (!targetHasFocus() && waited.elapsed() < kFocusTimeout.count())
    co_await QCoro::sleepFor(std::chrono::milliseconds(20));
  // Waited even when the focus came at once, giving the application time to get ready for input.
  co_await QCoro::sleepFor(toMs(activateSettle_));
  co_return true;
}

void PlatformPasteDriver::writeImage(const QImage& image) {
  auto clipboard = Clipboard::shared();
  clipboard->clear();
  if (!image.isNull()) clipboard->setImage(image);
}

bool PlatformPasteDriver::targetHasFocus() {
  std::optional<int32_t> focus = KeySynthesizer::shared()->focusOwnerPid();
  if (!focus || targetAppIds_.isEmpty()) return false;
  // Looked up again on each call, so processes started or ended since activation count correctly.
  // The focus may be in any process of the target, not just the first one, which activate()
  // raised.
  std::vector<int32_t> pids = targetPids(targetAppIds_);
  return std::find(pids.begin(), pids.end(), *focus) != pids.end();
}

void PlatformPasteDriver::paste() {
  auto keys = KeySynthesizer::shared();
  std::optional<uint32_t> control = keys->keycodeForKeysym(kKeysymControlL);
  std::optional<uint32_t> v = keys->keycodeForKeysym(kKeysymV);
  // Checked before any key is sent, so giving up here leaves the held keys untouched.
  if (!control || !v) {
    Log::line(QStringLiteral("glimmerpad: cannot paste: the keyboard has no Ctrl or V key"));
    return;
  }
  // Keys the person holds (Shift, Super of the hotkey, ...) would turn Ctrl+V into another
  // chord: let go of them for the paste and press them again afterwards.
  std::vector<uint32_t> held = keys->heldModifierKeys();
  for (uint32_t key : held) keys->sendKey(key, false);
  // V goes down and up while Ctrl is down; releasing Ctrl first could type a plain "v".
  keys->sendKey(*control, true);
  keys->sendKey(*v, true);
  keys->sendKey(*v, false);
  keys->sendKey(*control, false);
  for (uint32_t key : held) keys->sendKey(key, true);
}

void PlatformPasteDriver::writeText(const QString& text) {
  auto clipboard = Clipboard::shared();
  clipboard->clear();
  clipboard->setText(text);
}

QCoro::Task<> PlatformPasteDriver::settle() { co_await QCoro::sleepFor(toMs(settleSeconds_)); }

}  // namespace vm
