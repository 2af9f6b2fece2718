#pragma once
// Starts following application activations so that direct send knows the most recent target.
namespace vm {

class SendTargetTracking {
 public:
  virtual ~SendTargetTracking() = default;
  virtual void startTracking() = 0;
};

}  // namespace vm
