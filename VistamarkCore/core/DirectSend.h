#pragma once
// Pasting a result straight into a chat or AI application: bring it to the front, paste each
// region image with a pause between them, then an optional text telling the receiver what the
// images are and where the session lies.
#include <QImage>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

#include "core/PasteDriver.h"
#include "core/SendOutcome.h"
#include "core/SendTarget.h"

namespace vm {
namespace DirectSend {

struct Plan {
  enum class Clipboard { image, metadata };  // what the caller leaves on the clipboard
  bool pasteMetadata = false;
  Clipboard clipboard = Clipboard::image;

  friend bool operator==(const Plan&, const Plan&) = default;
};

// The metadata text goes only to AI targets, and not in image mode.
Plan plan(SendTargetKind kind, bool imageMode);

// Runs on the main thread; returns when the last paste is done. A second send started while one
// runs waits for it, so their clipboard contents and keys never interleave. The send stops,
// reporting the target as not reached, as soon as the focus is found elsewhere before a paste.
QCoro::Task<SendOutcome> send(std::vector<QImage> regions, std::optional<QString> metadata,
                              SendTarget target, std::shared_ptr<PasteDriver> driver);

QString regionLabel(const QString& label, const std::optional<QString>& app);

// The text pasted after the images of a stored session sent again. `apps` may be shorter than
// `labels`.
QString resendMetadataText(const QStringList& labels, const std::vector<std::optional<QString>>& apps,
                           const QString& sessionPath, const QStringList& screenshotRelPaths,
                           const SendTarget& target);

}  // namespace DirectSend
}  // namespace vm
