#pragma once
// A data folder other than the home's, as a part may be given by the composition root: a test
// checks that the part reads and writes there and nothing lands in the home's data folder.
#include <QString>

#include "core/StorageManager.h"

namespace glimmerpad_test {

class RootedStorage : public vm::StorageManager {
 public:
  explicit RootedStorage(QString root) : root_(std::move(root)) {}
  QString baseDir() const override { return root_; }

 private:
  QString root_;
};

}  // namespace glimmerpad_test
