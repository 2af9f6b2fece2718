#pragma once
// Where backends write their diagnostic lines ("glimmerpad: ..."): standard error, unless the
// application routes them into its own log (it does, at start-up).
#include <QString>

#include <functional>

namespace vm {

class PlatformLog {
 public:
  static void line(const QString& line);
  // nullptr: standard error again.
  static void setSink(std::function<void(const QString&)> sink);
};

}  // namespace vm
