#pragma once
// A desktop of coloured tiles, a scripted text recognizer, a fake overlay, clipboard and paste
// driver, and a fresh annotate state: everything a submit touches, headless.
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QColor>
#include <QDir>
#include <QImage>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "TestEnvironment.h"
#include "annotate/MarkerManager.h"
#include "annotate/SnapshotSubmitter.h"
#include "annotate/OverlayHider.h"
#include "core/Log.h"
#include "core/PasteDriver.h"
#include "core/Preferences.h"
#include "core/StorageManager.h"
#include "platform/Geometry.h"
#include "platform/TextRecognitionEngine.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDesktop.h"

namespace engine_test {

using namespace vm;

// Hides by marking the overlay inactive, like the overlay controller; counts its calls.
class FakeOverlayHider : public OverlayHider {
 public:
  explicit FakeOverlayHider(MarkerManager& manager) : manager_(manager) {}
  QCoro::Task<> hideOverlay() override {
    ++hideCount;
    manager_.setOverlayActive(false);
    if (onHide) onHide();
    co_return;
  }
  int hideCount = 0;
  // Runs once the session folder exists and before anything is captured.
  std::function<void()> onHide;

 private:
  MarkerManager& manager_;
};

// Answers with whatever `answer` makes of each image and keeps a copy of every image it saw.
class ScriptedRecognizer : public TextRecognitionEngine {
 public:
  QStringList supportedLanguages() override { return {QStringLiteral("en-US")}; }
  std::vector<RecognizedLine> recognize(const QImage& image, const QStringList&) override {
    std::lock_guard lock(mutex_);
    images_.push_back(image.copy());
    const QString text = answer ? answer(image, int(images_.size()) - 1) : QString();
    if (text.isEmpty()) return {};
    return {{text, QRectF(0, 0, 1, 1), 1.0f}};
  }
  std::vector<QImage> images() const {
    std::lock_guard lock(mutex_);
    return images_;
  }
  // Image and the number of the call (from 0) -> text; empty text: nothing recognized.
  std::function<QString(const QImage&, int)> answer;

 private:
  mutable std::mutex mutex_;
  std::vector<QImage> images_;
};

// A paste driver over the fake clipboard: the target runs or not, keeps the focus or not.
class FakePasteDriver : public PasteDriver {
 public:
  QCoro::Task<bool> activate(const QString& bundleID) override {
    calls.append(QStringLiteral("activate ") + bundleID);
    co_return running;
  }
  void writeImage(const QImage& image) override {
    calls.append(QStringLiteral("writeImage %1x%2").arg(image.width()).arg(image.height()));
    Clipboard::shared()->clear();
    Clipboard::shared()->setImage(image);
  }
  bool targetHasFocus() override { return keepsFocus; }
  void paste() override { calls.append(QStringLiteral("paste")); }
  void writeText(const QString& text) override {
    calls.append(QStringLiteral("writeText"));
    Clipboard::shared()->clear();
    Clipboard::shared()->setText(text);
  }
  QCoro::Task<> settle() override { co_return; }

  bool running = true;
  bool keepsFocus = true;
  QStringList calls;
};

inline QColor tileColour(int n) {
  return QColor::fromHsv((n * 37) % 360, 200, 80 + (n * 53) % 150).toRgb();
}

class SubmitFixture : public ::testing::Test {
 protected:
  static constexpr double kTile = 50;

  void SetUp() override {
    desktop = FakeDesktop::install();
    desktop->setBackground(QColor(1, 2, 3));
    clipboard = FakeClipboard::install();
    clock = FakeClock::install();
    recognizer = std::make_shared<ScriptedRecognizer>();
    TextRecognitionEngine::setShared(recognizer);
    hider = std::make_unique<FakeOverlayHider>(manager);
    manager.submitter().setOverlayHider(hider.get());
    manager.submitter().setPasteDriverFactory([this] { return driver; });
    manager.setOverlayActive(true);
  }

  // A display covered with 50-point tiles, each a window of its own colour and application.
  void addTiledDisplay(uint32_t id, const QRectF& frame, double scale) {
    desktop->addDisplay(id, frame, scale);
    for (double y = frame.top(); y < frame.bottom(); y += kTile) {
      for (double x = frame.left(); x < frame.right(); x += kTile) {
        const int n = int(tiles.size()) + 1;
        FakeWindow w;
        w.id = uint32_t(1000 + n);
        w.pid = 100 + n;
        w.ownerName = QStringLiteral("App%1").arg(n);
        w.bounds = QRectF(x, y, kTile, kTile);
        w.fill = tileColour(n);
        desktop->addWindow(w);
        tiles.push_back({w.bounds, w.fill, *w.ownerName});
      }
    }
  }

  // The colour the desktop shows at a global point; none off every display.
  std::optional<QColor> colourAt(QPointF p) const {
    bool onDisplay = false;
    for (const auto& d : desktop->displays()) onDisplay = onDisplay || rectContains(d.frame, p);
    if (!onDisplay) return std::nullopt;
    for (const auto& t : tiles) {
      if (rectContains(t.bounds, p)) return t.colour;
    }
    return QColor(1, 2, 3);
  }
  QString appAt(QPointF p) const {
    for (const auto& t : tiles) {
      if (rectContains(t.bounds, p)) return t.app;
    }
    return {};
  }

  std::optional<SubmitResult> runSubmit() { return QCoro::waitFor(manager.submitter().submit()); }
  QString sessionDir(const SubmitResult& r) const { return StorageManager::shared().sessionDir(r.sessionId); }
  QString sessionFile(const SubmitResult& r, const QString& name) const {
    return QDir(sessionDir(r)).filePath(name);
  }
  // The session's files but the History thumbnail (checked on its own).
  QStringList sessionFiles(const SubmitResult& r) const {
    QStringList files = QDir(sessionDir(r)).entryList(QDir::Files, QDir::Name);
    files.removeAll(QStringLiteral("thumbnail.png"));
    return files;
  }
  QStringList sessionFolders() const {
    return QDir(StorageManager::shared().sessionsDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
  }
  QString readText(const SubmitResult& r, const QString& name) const {
    return QString::fromUtf8(glimmerpad_test::readFile(sessionFile(r, name)));
  }

  struct Tile {
    QRectF bounds;
    QColor colour;
    QString app;
  };

  LogCapture log;
  std::shared_ptr<FakeDesktop> desktop;
  std::shared_ptr<FakeClipboard> clipboard;
  std::shared_ptr<FakeClock> clock;
  std::shared_ptr<ScriptedRecognizer> recognizer;
  std::shared_ptr<FakePasteDriver> driver = std::make_shared<FakePasteDriver>();
  MarkerManager manager{StorageManager::shared(), Preferences::shared()};
  std::unique_ptr<FakeOverlayHider> hider;
  std::vector<Tile> tiles;
};

}  // namespace engine_test
