#include "AvailableServices.h"

#include "app/AppServices.h"
#include "core/SendTargets.h"

namespace vm {
namespace {

class SharedSendTargetTracking : public SendTargetTracking {
 public:
  void startTracking() override { SendTargets::shared().startTracking(); }
};

}  // namespace

// One line per part: a part that is missing here keeps its start-up step skipped and its menu
// item disabled.
void plugInAvailableServices(AppServices& services) {
  services.sendTargets = std::make_shared<SharedSendTargetTracking>();
}

}  // namespace vm
