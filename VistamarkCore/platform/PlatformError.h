#pragma once
// An error reported by the machine itself (X server, encoder, device), passed on unchanged.
#include <QString>

#include <stdexcept>

namespace vm {

class PlatformError : public std::runtime_error {
 public:
  explicit PlatformError(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

}  // namespace vm
