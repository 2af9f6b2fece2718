#pragma once
// The parts of the system the shell drives but does not own. A part that is not built in yet is
// absent: its start-up step is skipped and its menu item shows disabled. The application builds
// each part once and plugs it in with one assignment before start-up (the composition root,
// Vistamark/AvailableServices.cpp); the table lives as long as the application's run, and the
// delegate looks the services up every time it uses them.
#include <memory>

#include "app/CameraService.h"
#include "app/MarkerService.h"
#include "app/McpHostService.h"
#include "app/NoticeService.h"
#include "app/OverlayService.h"
#include "app/PresentDrawService.h"
#include "app/RecordingWorkflow.h"
#include "app/SendTargetTracking.h"
#include "app/ShownWindowService.h"
#include "app/ToggledWindowService.h"

namespace vm {

struct AppServices {
  std::shared_ptr<OverlayService> overlay;             // annotate overlay
  std::shared_ptr<MarkerService> markers;              // annotate mode's state
  std::shared_ptr<PresentDrawService> presentDraw;     // present and draw
  std::shared_ptr<ToggledWindowService> history;       // History panel
  std::shared_ptr<ShownWindowService> settings;        // Settings window
  std::shared_ptr<ShownWindowService> onboarding;      // set-up wizard
  std::shared_ptr<RecordingWorkflow> recording;        // the person's recordings
  std::shared_ptr<CameraService> camera;               // webcam session
  std::shared_ptr<McpHostService> mcpHost;             // loopback MCP host and endpoint record
  std::shared_ptr<SendTargetTracking> sendTargets;     // direct-send target tracking
  std::shared_ptr<NoticeService> notices;              // toasts
};

}  // namespace vm
