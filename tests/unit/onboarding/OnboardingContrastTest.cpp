// Every text of every wizard page reads against what is behind it, where it is drawn, on a light
// and a dark desktop palette: notes in the tertiary tone, the warning that another application
// holds a hotkey, the permission states, captions and footnotes.
#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <gtest/gtest.h>

#include "DesktopPalettes.h"
#include "OnboardingFixture.h"
#include "ReadableLabels.h"
#include "core/HotkeyNames.h"
#include "platform/fake/FakeHotkeys.h"

namespace {

using namespace onboarding_test;
using vm::OnboardingStep;

class OnboardingContrastTest : public OnboardingFixture {};

TEST_F(OnboardingContrastTest, EveryTextOfEveryPageReadsOnLightAndDark) {
  glimmerpad_test::loadTestFonts();
  auto hotkeys = std::make_shared<vm::FakeHotkeys>();
  hotkeys->takeByOtherApplication(Qt::Key_R, Qt::MetaModifier | Qt::ControlModifier);
  vm::KeyboardShortcuts registered(hotkeys);
  for (const auto& name : vm::HotkeyNames::all()) registered.onKeyUp(name, [] {});
  shortcuts = &registered;

  struct Grants {
    const char* name;
    bool granted;
  };
  const Grants grants[] = {{"nothing granted", false}, {"everything granted", true}};
  for (const auto& look : glimmerpad_test::lightAndDarkDesktops()) {
    glimmerpad_test::PaletteScope scope(look.palette);
    for (const Grants& grant : grants) {
      probes->screen = grant.granted;
      probes->windows = grant.granted;
      probes->camera = grant.granted ? vm::DeviceAccess::granted : vm::DeviceAccess::absent;
      probes->microphone = grant.granted ? vm::DeviceAccess::granted : vm::DeviceAccess::absent;
      makeView();
      view->resize(vm::OnboardingView::kWidth, vm::OnboardingView::kHeight);  // the whole page on show
      view->show();
      bool sawInUse = false;
      bool sawTertiaryNote = false;
      for (int s = 0; s <= int(OnboardingStep::ready); ++s) {
        goTo(OnboardingStep(s));
        // Measured once the page has faded in.
        ASSERT_TRUE(glimmerpad_test::waitUntil([&] {
          for (QWidget* widget : view->findChildren<QWidget*>())
            if (widget->graphicsEffect()) return false;
          return true;
        }));
        for (const auto& text : glimmerpad_test::labelContrasts(*view)) {
          EXPECT_TRUE(text.readable()) << look.name << ", " << grant.name << ", page " << s << ": \"" << text.text
                                       << "\" (" << text.pixelSize << " px) drawn at " << text.drawnWith
                                       << ":1, strongest pixel " << text.inked << ":1 on "
                                       << text.background.name().toStdString();
          sawInUse = sawInUse || text.text.find("is in use by another application") != std::string::npos;
          sawTertiaryNote = sawTertiaryNote || text.text.find("Both are optional") != std::string::npos;
        }
      }
      EXPECT_TRUE(sawInUse) << look.name << ": the hotkey warning was measured";
      EXPECT_TRUE(sawTertiaryNote || grant.granted) << look.name << ": the devices note was measured";
      view.reset();
    }
  }
}

}  // namespace
