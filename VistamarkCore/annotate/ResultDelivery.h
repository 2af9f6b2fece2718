#pragma once
// Hands a submit's result to the person: the recognized text, a summary that points at the
// session's files, or one image on the clipboard; or, in direct-send mode, the region images
// (and, for AI targets, a metadata text) pasted into the chosen application, with a fallback
// left on the clipboard. Main thread.
#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

#include "annotate/SubmitResult.h"
#include "core/PasteDriver.h"
#include "core/SendOutcome.h"
#include "core/SendTarget.h"

namespace vm {

class StorageManager;

class ResultDelivery {
 public:
  ResultDelivery() = delete;

  // Which image a clipboard delivery puts on the clipboard.
  struct ClipboardImageChoice {
    enum class Case { regionCrop, fullDisplay };
    Case kind = Case::fullDisplay;
    int index = 0;  // regionCrop only
    static ClipboardImageChoice regionCrop(int index) { return {Case::regionCrop, index}; }
    static ClipboardImageChoice fullDisplay() { return {Case::fullDisplay, 0}; }
    bool operator==(const ClipboardImageChoice& o) const {
      return kind == o.kind && (kind == Case::fullDisplay || index == o.index);
    }
  };

  // Pauses of the paste driver for a submit, in seconds.
  static constexpr double kSettleSeconds = 0.8;
  static constexpr double kActivateSettle = 0.35;

  // The summary text: applications, screenshots, manifest and one line per region.
  static QString normalClipboardText(const SubmitResult& result, const QString& sessionPath,
                                     bool spotlight);
  // The text pasted after the images into an AI target.
  static QString directSendMetadataText(const SubmitResult& result, const QString& sessionPath,
                                        const SendTarget& target);
  // The image the clipboard gets in image mode: the last region's crop, or the first display.
  static ClipboardImageChoice clipboardImageChoice(const SubmitResult& result);

  // The recognized text, the summary text or (image mode) one image.
  // Paths as `storage` shows them.
  static void copyToClipboard(const StorageManager& storage, const SubmitResult& result, bool imageMode,
                              bool spotlight);
  // The chosen session image; the summary text when the submit has no such image.
  static void writeImageToClipboard(const StorageManager& storage, const SubmitResult& result, bool spotlight);
  // Pastes the region images of the result into the target and leaves the fallback on the
  // clipboard; returns when all is done. `storage` outlives the send.
  static QCoro::Task<SendOutcome> runDirectSend(const StorageManager& storage, SubmitResult result, SendTarget target,
                                                QString sessionDir, bool imageMode,
                                                bool spotlight,
                                                std::shared_ptr<PasteDriver> driver);
};

}  // namespace vm
