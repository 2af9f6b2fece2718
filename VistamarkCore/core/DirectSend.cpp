/*
 * Decides whether a send includes the metadata text, pastes images and text into another
 * application, and builds the text for a session sent again. The sending is a coroutine that acts
 * through a PasteDriver, and one flag shared by all sends lets a single one run while the others
 * poll for their turn.
 */
#include "core/DirectSend.h"

#include <QCoro/QCoroTimer>

#include "core/Log.h"

namespace vm::DirectSend {
namespace {

// There is no lock: the flag works only while all sends run on one thread.
bool sendRunning = false;

// Held for the length of one send; released also when the send's task is dropped.
class SendSlot {
 public:
  SendSlot() { sendRunning = true; }
  ~SendSlot() { sendRunning = false; }
  SendSlot(const SendSlot&) = delete;
  SendSlot& operator=(const SendSlot&) = delete;
};

}  // namespace

Plan plan(SendTargetKind kind, bool imageMode) {
  const bool pasteMetadata = kind == SendTargetKind::ai && !imageMode;
  return {pasteMetadata, pasteMetadata ? Plan::Clipboard::metadata : Plan::Clipboard::image};
}

// The arguments are taken by value, so the coroutine frame keeps them alive across its waits.
QCoro::Task<SendOutcome> send(std::vector<QImage> regions, std::optional<QString> metadata,
                              SendTarget target, std::shared_ptr<PasteDriver> driver) {
  const int total = int(regions.size());
  // Returned at every early stop, also when some images were pasted before the focus moved.
  const SendOutcome notReached{false, 0, total};

  // Each send's waits are bounded, so this wait is too.
  while (sendRunning) co_await QCoro::sleepFor(std::chrono::milliseconds(20));
  // No wait may come between the test above and this line, or two waiting sends could both go on.
  SendSlot slot;

  if (!co_await driver->activate(target.bundleID)) co_return notReached;

  auto focusStillOnTarget = [&] {
    if (driver->targetHasFocus()) return true;
    Log::line(QStringLiteral("glimmerpad: direct send to %1 stopped: the focus left it, "
                             "nothing more is pasted")
                  .arg(target.name));
    return false;
  };

  for (const QImage& image : regions) {
    driver->writeImage(image);
    if (!focusStillOnTarget()) co_return notReached;
    driver->paste();
    // The pause follows the last image too, so the text does not replace it on the clipboard at
    // once.
    co_await driver->settle();
  }
  if (metadata) {
    driver->writeText(*metadata);
    if (!focusStillOnTarget()) co_return notReached;
    driver->paste();
  }
  co_return SendOutcome{true, total, total};
}

QString regionLabel(const QString& label, const std::optional<QString>& app) {
  if (!label.isEmpty()) return label;
  if (app && !app->isEmpty() && *app != QLatin1String("Unknown"))
    return QStringLiteral("region in ") + *app;
  return QStringLiteral("region");
}

QString resendMetadataText(const QStringList& labels, const std::vector<std::optional<QString>>& apps,
                           const QString& sessionPath, const QStringList& screenshotRelPaths,
                           const SendTarget& target) {
  QString text = QStringLiteral("[Glimmerpad] %1 region(s) sent as images → %2\n")
                     .arg(QString::number(labels.size()), target.name);
  text += QStringLiteral("Attached images, in order:\n");
  for (qsizetype i = 0; i < labels.size(); ++i) {
    std::optional<QString> app = size_t(i) < apps.size() ? apps[size_t(i)] : std::nullopt;
    // One arg() call inserts both values, so a label that contains %1 is left as it is.
    text += QStringLiteral("  [%1] %2\n").arg(QString::number(i), regionLabel(labels[i], app));
  }
  for (const QString& rel : screenshotRelPaths)
    text += QStringLiteral("Full screenshot (not attached): {%1/%2}\n").arg(sessionPath, rel);
  text += QStringLiteral("Manifest: {%1/SESSION.md}\n").arg(sessionPath);
  return text;
}

}  // namespace vm::DirectSend
