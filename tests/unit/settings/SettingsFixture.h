/*
 * Lets a test decide what the world around vm::SettingsForm answers and then look at what the form
 * did to it. A test sets the fields of SettingsFixture, calls makeForm(), works the form and reads
 * the recorded calls. The endpoint and the opener's answer are read afresh at each call, but
 * executablePath and ownPid are copied when the form is built, so they must be set before
 * makeForm(). Storage, send targets and preferences are the shared objects, so what one form
 * stores is there for the next form of the same test.
 */
#pragma once
// A Settings form on fakes: login item, camera answer, running applications, clipboard, toasts
// and opened links are all recorded here, on a fresh home per test.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>

#include "TestEnvironment.h"
#include "core/Preferences.h"
#include "core/StorageManager.h"
#include "core/SendTargets.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeDesktop.h"
#include "settings/CameraAuthorization.h"
#include "settings/LoginItem.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsPrompts.h"

namespace settings_test {

// The base gets empty paths, which do no harm because both of its overridden methods work on the
// fields below and touch no file.
class FakeLoginItem : public vm::LoginItem {
 public:
  FakeLoginItem() : LoginItem(QString(), QString(), {}) {}
  bool isEnabled() const override { return enabled; }
  // The call is recorded even when registration is set to fail, in which case enabled keeps its
  // old value.
  bool setEnabled(bool on) override {
    calls << on;
    if (registrationSucceeds) enabled = on;
    return registrationSucceeds;
  }
  bool enabled = false;
  bool registrationSucceeds = true;
  QList<bool> calls;
};

// Answers each request, in order, with the next queued answer (granted when none is queued).
class FakeCameraAuthorization : public vm::CameraAuthorization {
 public:
  void requestAccess(std::function<void(vm::DeviceAccess)> answer) override {
    const vm::DeviceAccess access = answers.empty() ? vm::DeviceAccess::granted : answers.front();
    if (!answers.empty()) answers.pop_front();
    ++requests;
    // Queued, so the answer comes when the event loop next runs and not inside this call. That
    // gives tests a moment to look at the state before it, or to destroy the form. The application
    // is the context object, so the answer is delivered even when the form is gone.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [answer, access] { answer(access); },
                              Qt::QueuedConnection);
  }
  std::deque<vm::DeviceAccess> answers;
  int requests = 0;
};

class FakePrompts : public vm::SettingsPrompts {
 public:
  // Without a value it acts like a dialog closed with nothing chosen.
  std::optional<QString> chooseDirectory(QWidget*) override { return chosenDirectory; }
  bool confirm(QWidget*, const QString&, const QString& question, const QString&) override {
    questions << question;
    return agree;
  }
  std::optional<QString> chosenDirectory;
  bool agree = true;
  QStringList questions;
};

struct Toast {
  QString title;
  std::optional<QString> subtitle;
  std::optional<QString> icon;
  double seconds = 0;
};

class SettingsFixture : public ::testing::Test {
 protected:
  // Both pointers are null until this has run, so a form can be made in a test body but not in a
  // fixture's constructor.
  void SetUp() override {
    desktop = vm::FakeDesktop::install();
    clipboard = std::make_shared<vm::FakeClipboard>();
  }

  vm::SettingsDependencies dependencies() {
    vm::SettingsDependencies deps;
    deps.storage = &vm::StorageManager::shared();
    deps.sendTargets = &vm::SendTargets::shared();
    deps.preferences = &vm::Preferences::shared();
    deps.loginItem = loginItem;
    deps.camera = camera;
    deps.workspace = desktop;
    deps.clipboard = clipboard;
    // This and the two callbacks below hold a plain pointer to the fixture, so a form must not
    // outlive its test.
    deps.readEndpoint = [this] { return endpoint; };
    deps.toast = [this](const QString& title, const std::optional<QString>& subtitle,
                        const std::optional<QString>& icon, double seconds) {
      toasts.push_back({title, subtitle, icon, seconds});
    };
    deps.openUrl = [this](const QUrl& url, std::function<void(bool)> done) {
      openedUrls << url;
      // Answered before the call returns, unlike the camera's answer.
      done(openerTakesIt);
    };
    deps.executablePath = executablePath;
    deps.ownPid = ownPid;
    return deps;
  }
  std::unique_ptr<vm::SettingsForm> makeForm() { return std::make_unique<vm::SettingsForm>(dependencies()); }

  vm::Preferences& prefs() { return vm::Preferences::shared(); }

  std::shared_ptr<vm::FakeDesktop> desktop;
  std::shared_ptr<vm::FakeClipboard> clipboard;
  std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>();
  std::shared_ptr<FakeCameraAuthorization> camera = std::make_shared<FakeCameraAuthorization>();
  std::optional<vm::MCPEndpointInfo> endpoint;
  // No value stands for an executable whose path is not known.
  std::optional<QString> executablePath = QStringLiteral("/usr/bin/glimmerpad");
  int32_t ownPid = 4242;
  std::vector<Toast> toasts;
  bool openerTakesIt = true;  // what the desktop's opener answers
  QList<QUrl> openedUrls;
};

}  // namespace settings_test
