#pragma once
// What the shell and the person's recording workflow need of the webcam session.
#include <QImage>

namespace vm {

class CameraService {
 public:
  virtual ~CameraService() = default;
  // Whether the camera can be used; may open the device to find out, so never on the main thread.
  virtual bool requestPermission() = 0;
  // Whether any camera is connected at all; may list the devices, so never on the main thread.
  virtual bool hasDevice() const { return true; }
  // Both return at once; harmless when the camera already runs or is not running.
  virtual void start() = 0;
  virtual void stop() = 0;
  // The most recent picture; null before the first one and after a stop. Any thread.
  virtual QImage latestFrame() const = 0;
};

}  // namespace vm
