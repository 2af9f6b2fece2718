#pragma once
// The paste driver over our platform: activation through the workspace, the desktop clipboard
// and Ctrl+V typed through the key synthesiser.
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <vector>

#include "core/PasteDriver.h"

namespace vm {

class PlatformPasteDriver : public PasteDriver {
 public:
  // Longest wait for the window manager to hand the focus to an activated application.
  static constexpr std::chrono::milliseconds kFocusTimeout{2000};

  PlatformPasteDriver(double settleSeconds, double activateSettle)
      : settleSeconds_(settleSeconds), activateSettle_(activateSettle) {}

  double settleSeconds() const { return settleSeconds_; }
  double activateSettle() const { return activateSettle_; }

  QCoro::Task<bool> activate(const QString& bundleID) override;
  void writeImage(const QImage& image) override;
  bool targetHasFocus() override;
  void paste() override;
  void writeText(const QString& text) override;
  QCoro::Task<> settle() override;

 private:
  // Processes of running applications that count as the target (a target's Linux ids included).
  static std::vector<int32_t> targetPids(const QStringList& appIds);

  double settleSeconds_;
  double activateSettle_;
  QStringList targetAppIds_;  // of the application activated last
};

}  // namespace vm
