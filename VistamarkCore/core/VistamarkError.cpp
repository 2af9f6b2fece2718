/*
 * Pairs each kind of failure with its message. The named factories call the private constructor
 * and fill in what their kind uses, a window id or a text, leaving the other at 0 or empty. The
 * message is worked out from those fields.
 */
#include "core/VistamarkError.h"

namespace vm {

VistamarkError::VistamarkError(Kind kind, int64_t windowId, QString text)
    : kind_(kind), windowId_(windowId), text_(std::move(text)) {
  // Runs in the body because description() reads the members set above. Keeping the bytes lets
  // what() return a pointer that stays valid while the object lives unchanged.
  what_ = description().toStdString();
}

VistamarkError VistamarkError::windowNotFound(int64_t id) { return {Kind::windowNotFound, id, {}}; }
VistamarkError VistamarkError::invalidArguments(const QString& t) {
  return {Kind::invalidArguments, 0, t};
}
VistamarkError VistamarkError::displayNotFound() { return {Kind::displayNotFound, 0, {}}; }
VistamarkError VistamarkError::captureEncodingFailed() {
  return {Kind::captureEncodingFailed, 0, {}};
}
VistamarkError VistamarkError::permissionDenied() { return {Kind::permissionDenied, 0, {}}; }
VistamarkError VistamarkError::notSaved(const QString& t) { return {Kind::notSaved, 0, t}; }

QString VistamarkError::description() const {
  switch (kind_) {
    case Kind::windowNotFound:
      return QStringLiteral("Window with ID %1 not found. Use list_windows to see available windows.")
          .arg(windowId_);
    case Kind::invalidArguments:
      return QStringLiteral("Invalid arguments: ") + text_;
    case Kind::displayNotFound:
      return QStringLiteral("No display found for the specified region.");
    case Kind::captureEncodingFailed:
      return QStringLiteral("Failed to encode screenshot as PNG.");
    case Kind::permissionDenied:
      // Error texts reach agents and are kept word for word.
      return QStringLiteral(
          "Screen Recording permission required. Open System Settings > Privacy & Security > "
          "Screen Recording and enable Glimmerpad.");
    case Kind::notSaved:
      // Passed on without a prefix, so the caller's text must be a complete message.
      return text_;
  }
  return {};
}

}  // namespace vm
