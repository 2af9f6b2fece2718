#pragma once
// A compositor that is there or not, as the test says.
#include "platform/CompositorInfo.h"

namespace vm {

class FakeCompositorInfo : public CompositorInfo {
 public:
  static std::shared_ptr<FakeCompositorInfo> install(bool compositing) {
    auto info = std::make_shared<FakeCompositorInfo>();
    info->setCompositing(compositing);
    CompositorInfo::setShared(info);
    return info;
  }
  bool isCompositing() const override { return compositing_; }
  void setCompositing(bool compositing) { compositing_ = compositing; }

 private:
  bool compositing_ = false;
};

}  // namespace vm
