#include "McpInProcessServer.h"

#include "PresentDrawParts.h"
#include "agent/MCPServer.h"
#include "agent/ToolHandler.h"

namespace vm {

std::shared_ptr<MCPServer> makeInProcessMcpServer(bool onDisplay) {
  std::shared_ptr<DrawingReviewOpener> reviewOpener;
  if (onDisplay) reviewOpener = std::make_shared<PresentDrawReviewOpener>(makePresentDrawController());
  // The recorder is the handler's own: nothing else records in this process.
  return std::make_shared<MCPServer>(std::make_shared<ToolHandler>(nullptr, std::move(reviewOpener)));
}

}  // namespace vm
