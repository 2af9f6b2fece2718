#include "platform/ScreenFrameStream.h"

namespace vm {
namespace {

class FunctionStream : public ScreenFrameStream {
 public:
  explicit FunctionStream(std::function<QImage()> capture) : capture_(std::move(capture)) {}
  QImage next() override { return capture_(); }

 private:
  std::function<QImage()> capture_;
};

}  // namespace

std::unique_ptr<ScreenFrameStream> ScreenFrameStream::of(std::function<QImage()> capture) {
  return std::make_unique<FunctionStream>(std::move(capture));
}

}  // namespace vm
