/*
 * Gives tests a headless desktop, clipboard, clock and compositor, and helpers that build marks
 * and read back what was written. SetUp() installs the fakes, so a derived fixture has to call it
 * before it adds displays or windows through the desktop pointer, which is null until then.
 * Written folders are found through the shared StorageManager, and toasts are found among the
 * top-level widgets of the whole application. Because those widgets outlive a single test body,
 * TearDown() deletes the toasts, or the next test would read them as its own.
 */
#pragma once
// A fake desktop with a clipboard, a fixed clock and toasts that can be read back: what the
// present snapshot and review writers touch, headless.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <set>
#include <string>
#include <unistd.h>

#include "TestEnvironment.h"
#include "core/StorageManager.h"
#include "widgets/ToastWindow.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeCompositorInfo.h"
#include "platform/fake/FakeDesktop.h"
#include "present/PresentSnapshot.h"

namespace present_test {

using namespace vm;

// The two flat colours differ, so a single pixel tells whether a layer was drawn over a captured
// desktop or over a stored clean picture.
inline const QColor kBackground(10, 20, 30);
inline const QColor kPaper(250, 250, 250);

inline Annotation mark(Annotation::Kind kind, QPointF start, QPointF end,
                       Annotation::Role role = Annotation::Role::human, bool removed = false,
                       const QString& colour = QStringLiteral("#EF4444")) {
  return Annotation(QUuid::createUuid(), kind, start, end, Color::fromHex(colour), 4, QString(),
                    QString(), QImage(), 0, role, removed);
}

struct ToastSeen {
  QString title;
  std::optional<QString> subtitle;
  std::optional<QString> icon;
  bool operator==(const ToastSeen&) const = default;
};

// Lets gtest print a toast legibly when a comparison fails; a missing subtitle or icon shows as
// "-".
inline std::ostream& operator<<(std::ostream& out, const ToastSeen& t) {
  return out << t.title.toStdString() << " | " << t.subtitle.value_or("-").toStdString() << " | "
             << t.icon.value_or("-").toStdString();
}

class PresentFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop = FakeDesktop::install();
    desktop->setBackground(kBackground);
    clipboard = FakeClipboard::install();
    clock = FakeClock::install();
    FakeCompositorInfo::install(false);
  }
  void TearDown() override {
    // The list is returned by value, so deleting a widget does not disturb the loop.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<ToastWindow*>(w)) delete w;
  }

  // One toast per screen is shown; tests look at the distinct ones.
  std::vector<ToastSeen> toasts() const {
    std::vector<ToastSeen> seen;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* t = qobject_cast<ToastWindow*>(w);
      if (!t) continue;
      ToastSeen s{t->title(), t->subtitle(), t->iconName()};
      // Toasts with the same title, subtitle and icon count as one, whatever the number of
      // screens, and the order in which they were first met is kept.
      if (std::find(seen.begin(), seen.end(), s) == seen.end()) seen.push_back(s);
    }
    return seen;
  }

  static std::set<std::string> files(const QString& dir) {
    std::set<std::string> names;
    // Hidden files are listed too, so a leftover dot file makes an exact comparison of the folder
    // fail.
    for (const QString& n : QDir(dir).entryList(QDir::Files | QDir::Hidden)) names.insert(n.toStdString());
    return names;
  }
  static QString text(const QString& path) {
    return QString::fromUtf8(glimmerpad_test::readFile(path));
  }
  static QImage image(const QString& path) {
    // Dropping to RGB32 makes each pixel opaque, so it can be compared directly with an opaque
    // QColor.
    return QImage(path).convertToFormat(QImage::Format_RGB32);
  }
  static QString sessionsDir() { return StorageManager::shared().sessionsDir(); }
  static QString displayPath(const QString& dir) { return StorageManager::shared().displayPath(dir); }
  static QString latestTarget() {
    return QFileInfo(StorageManager::shared().latestSessionLink()).symLinkTarget();
  }

  // A window of another application, or of this very process.
  FakeWindow& addWindow(uint32_t id, int32_t pid, const QString& owner, const QRectF& bounds,
                        QColor fill, const QString& title = QString()) {
    FakeWindow w;
    w.id = id;
    w.pid = pid;
    w.ownerName = owner;
    w.title = title;
    w.bounds = bounds;
    w.fill = fill;
    desktop->addApplication({pid, owner, true, owner.toLower()});
    return desktop->addWindow(w);
  }
  static int32_t ownPid() { return int32_t(::getpid()); }

  std::shared_ptr<FakeDesktop> desktop;
  std::shared_ptr<FakeClipboard> clipboard;
  std::shared_ptr<FakeClock> clock;
};

}  // namespace present_test
