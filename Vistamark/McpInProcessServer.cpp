#include "McpInProcessServer.h"

#include "PresentDrawParts.h"
#include "agent/MCPServer.h"
#include "agent/ToolHandler.h"
#include "core/KeyboardShortcuts.h"
#include "core/StorageManager.h"
#include "recording/ScreenCaptureFrameSource.h"
#include "recording/ScreenRecorder.h"
#include "recording/media/Mp4VideoOutput.h"

namespace vm {

std::shared_ptr<MCPServer> makeInProcessMcpServer(StorageManager& storage, bool onDisplay) {
  // The process's one recorder keeps the raw video of agent recordings as the application's
  // does; an agent's recordings use neither camera nor microphone.
  auto recorder = std::make_shared<ScreenRecorder>(storage, std::make_shared<ScreenCaptureFrameSource>(),
                                                   std::make_shared<Mp4VideoOutput>(nullptr, nullptr));
  std::shared_ptr<DrawingReviewOpener> reviewOpener;
  if (onDisplay)
    reviewOpener = std::make_shared<PresentDrawReviewOpener>(
        makePresentDrawController(storage, KeyboardShortcuts::shared()));
  return std::make_shared<MCPServer>(
      std::make_shared<ToolHandler>(storage, std::move(recorder), std::move(reviewOpener)));
}

}  // namespace vm
