#pragma once
// A short notice to the person that goes away by itself (a toast): the shell's word on something
// the person should know without having asked.
#include <QString>

namespace vm {

class NoticeService {
 public:
  virtual ~NoticeService() = default;
  // A title with a second line; returns at once.
  virtual void show(const QString& title, const QString& subtitle) = 0;
};

}  // namespace vm
