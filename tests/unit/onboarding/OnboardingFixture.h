#pragma once
// A wizard on fakes: permission probes, clipboard and login item are the test's; a fresh home per
// test keeps the preferences apart.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

#include "../settings/SettingsFixture.h"
#include "TestEnvironment.h"
#include "core/StorageManager.h"
#include "core/KeyboardShortcuts.h"
#include "onboarding/OnboardingDependencies.h"
#include "onboarding/OnboardingDrawings.h"
#include "onboarding/OnboardingView.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakePermissionProbes.h"

namespace onboarding_test {

class OnboardingFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    probes = vm::FakePermissionProbes::install();
    clipboard = vm::FakeClipboard::install();
  }
  void TearDown() override {
    view.reset();
    vm::PermissionProbes::setShared(nullptr);
    vm::Clipboard::setShared(nullptr);
  }

  vm::OnboardingDependencies dependencies() {
    vm::OnboardingDependencies deps;
    deps.storage = &vm::StorageManager::shared();
    deps.loginItem = loginItem;
    deps.clipboard = clipboard;
    deps.executablePath = executablePath;
    deps.activateApplication = [this] { ++activations; };
    deps.shortcuts = shortcuts;
    deps.permissions = probes;
    return deps;
  }
  vm::OnboardingView& makeView() {
    view = std::make_unique<vm::OnboardingView>(dependencies(), [this] { ++finishes; });
    view->refreshPermissions();
    return *view;
  }
  // Walks to `step` one page at a time, with Skip where a page is gated.
  void goTo(vm::OnboardingStep step) {
    while (view->step() < step) view->advance();
    while (view->step() > step) view->goBack();
  }
  // Texts of every label and button on the current page.
  QStringList pageTexts() const {
    QStringList texts;
    for (auto* label : view->page()->findChildren<QLabel*>()) texts << label->text();
    for (auto* button : view->page()->findChildren<QAbstractButton*>()) texts << button->text();
    return texts;
  }
  // What the key caps of the current page say, in page order.
  QStringList keyCaps() const {
    QStringList caps;
    for (auto* widget : view->page()->findChildren<QWidget*>()) {
      if (dynamic_cast<vm::ShortcutKeys*>(widget))
        caps << widget->accessibleName();
    }
    return caps;
  }

  std::shared_ptr<vm::FakePermissionProbes> probes;
  std::shared_ptr<vm::FakeClipboard> clipboard;
  std::shared_ptr<settings_test::FakeLoginItem> loginItem = std::make_shared<settings_test::FakeLoginItem>();
  std::optional<QString> executablePath = QStringLiteral("/opt/glimmerpad/bin/glimmerpad");
  vm::KeyboardShortcuts* shortcuts = nullptr;
  std::unique_ptr<vm::OnboardingView> view;
  int finishes = 0;
  int activations = 0;
};

}  // namespace onboarding_test
