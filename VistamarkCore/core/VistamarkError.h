#pragma once
// The error values of capture, window lookup, recording and the agent tools, each with the one
// text that is both its description and its localized description.
#include <QString>

#include <cstdint>
#include <exception>
#include <string>

namespace vm {

class VistamarkError : public std::exception {
 public:
  enum class Kind {
    windowNotFound,
    invalidArguments,
    displayNotFound,
    captureEncodingFailed,
    permissionDenied,
    notSaved
  };

  static VistamarkError windowNotFound(int64_t windowId);
  static VistamarkError invalidArguments(const QString& text);
  static VistamarkError displayNotFound();
  static VistamarkError captureEncodingFailed();
  static VistamarkError permissionDenied();
  // A file the operation needs could not be written (a full or read-only data folder); the text
  // names what and why.
  static VistamarkError notSaved(const QString& text);

  Kind kind() const { return kind_; }
  int64_t windowId() const { return windowId_; }   // windowNotFound only
  const QString& argumentText() const { return text_; }  // invalidArguments and notSaved
  QString description() const;
  QString localizedDescription() const { return description(); }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  VistamarkError(Kind kind, int64_t windowId, QString text);
  Kind kind_;
  int64_t windowId_ = 0;
  QString text_;
  std::string what_;
};

}  // namespace vm
