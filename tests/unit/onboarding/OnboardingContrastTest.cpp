// Every text of every wizard page reads against what is behind it, where it is drawn, on a light
// and a dark desktop palette: notes in the tertiary tone, the warning that another application
// holds a hotkey, the permission states, captions and footnotes, and the words inside the drawings.
#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "DesktopPalettes.h"
#include "OnboardingFixture.h"
#include "ReadableLabels.h"
#include "core/HotkeyNames.h"
#include "onboarding/OnboardingIllustrations.h"
#include "platform/fake/FakeHotkeys.h"

namespace {

using namespace onboarding_test;
using vm::OnboardingStep;

class OnboardingContrastTest : public OnboardingFixture {};

// Waits for the page to have faded in.
bool pageSettled(QWidget& view) {
  return glimmerpad_test::waitUntil([&] {
    for (QWidget* widget : view.findChildren<QWidget*>())
      if (widget->graphicsEffect()) return false;
    return true;
  });
}

TEST_F(OnboardingContrastTest, EveryTextOfEveryPageReadsOnLightAndDark) {
  glimmerpad_test::loadTestFonts();
  auto hotkeys = std::make_shared<vm::FakeHotkeys>();
  hotkeys->takeByOtherApplication(Qt::Key_R, Qt::MetaModifier | Qt::ControlModifier);
  vm::KeyboardShortcuts registered(vm::Preferences::shared(), hotkeys);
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

// The drawings' captions and labels ("Clipboard", "Before", the "REC" badge, the role tags, the
// menu-bar hint...) measured where the page draws them: the colour each is painted in over the
// pixels its glyphs stand on.
TEST_F(OnboardingContrastTest, EveryWordInTheDrawingsReadsOnLightAndDark) {
  glimmerpad_test::loadTestFonts();
  std::vector<vm::IllustrationText> painted;
  vm::setIllustrationTextObserver([&](const vm::IllustrationText& text) { painted.push_back(text); });
  for (const auto& look : glimmerpad_test::lightAndDarkDesktops()) {
    glimmerpad_test::PaletteScope scope(look.palette);
    makeView();
    view->resize(vm::OnboardingView::kWidth, vm::OnboardingView::kHeight);
    view->show();
    std::set<std::string> measured;
    for (int s = 0; s <= int(OnboardingStep::ready); ++s) {
      goTo(OnboardingStep(s));
      ASSERT_TRUE(pageSettled(*view));
      painted.clear();
      const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
      const qreal scale = shot.devicePixelRatio();
      for (const vm::IllustrationText& text : painted) {
        // A separator dot is no word to read.
        if (!std::any_of(text.words.begin(), text.words.end(), [](QChar c) { return c.isLetterOrNumber(); })) continue;
        const auto* canvas = dynamic_cast<const QWidget*>(text.device);
        ASSERT_TRUE(canvas) << text.words.toStdString();
        const QRectF inView(QPointF(canvas->mapTo(view.get(), QPoint(0, 0))) + text.area.topLeft(), text.area.size());
        const QRect area = QRectF(inView.topLeft() * scale, inView.size() * scale).toAlignedRect();
        const auto contrast =
            glimmerpad_test::measureText(shot, area, text.words.toStdString(), text.pixelSize, text.colour);
        EXPECT_TRUE(contrast.readable()) << look.name << ", page " << s << ": \"" << contrast.text << "\" ("
                                         << contrast.pixelSize << " px) drawn at " << contrast.drawnWith
                                         << ":1, strongest pixel " << contrast.inked << ":1 on "
                                         << contrast.background.name().toStdString();
        measured.insert(contrast.text);
      }
    }
    for (const char* expected : {"Clipboard", "Before", "REC", "Drawing", "agent", "you", "not this one"})
      EXPECT_TRUE(measured.count(expected)) << look.name << ": \"" << expected << "\" was not measured";
    EXPECT_TRUE(std::any_of(measured.begin(), measured.end(),
                            [](const std::string& t) { return t.find("It's up here") != std::string::npos; }))
        << look.name << ": the menu-bar hint was not measured";
    view.reset();
  }
  vm::setIllustrationTextObserver({});
}

}  // namespace
