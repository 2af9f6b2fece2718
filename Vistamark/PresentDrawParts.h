#pragma once
// Present-and-draw as the process builds it: the controller with the drawings its Load menu
// offers, and the opener through which an agent's drawing reaches it for review. The
// application builds them once at start; the `--mcp` process when it serves a tool itself.
#include <QGuiApplication>

#include <memory>

#include "agent/DrawingReviewOpener.h"
#include "present/PresentDrawController.h"

namespace vm {

class KeyboardShortcuts;
class StorageManager;

// A controller over `storage` whose Load menu lists the newest saved drawings (the History's scan).
std::shared_ptr<PresentDrawController> makePresentDrawController(StorageManager& storage, KeyboardShortcuts& shortcuts);

// An agent's drawing opens for review on the present-and-draw screens.
class PresentDrawReviewOpener : public DrawingReviewOpener {
 public:
  explicit PresentDrawReviewOpener(std::shared_ptr<PresentDrawController> controller)
      : controller_(std::move(controller)) {}
  bool canOpen() const override { return !QGuiApplication::screens().isEmpty(); }
  void openForReview(const PresentSessionBundle& bundle, const QString& folder) override {
    controller_->load(bundle, folder, true);
  }

 private:
  std::shared_ptr<PresentDrawController> controller_;
};

}  // namespace vm
