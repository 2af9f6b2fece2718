#pragma once
// What the shell needs of the webcam session.
namespace vm {

class CameraService {
 public:
  virtual ~CameraService() = default;
  // Stops the capture session and returns at once; harmless when the camera is not running.
  virtual void stop() = 0;
};

}  // namespace vm
