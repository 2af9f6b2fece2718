#pragma once
// The cameras and microphones a recording can use, as the status menu lists them. The default
// backend finds none; the recording backend replaces it with the machine's real devices.
#include <QString>

#include <memory>
#include <vector>

namespace vm {

struct CaptureDevice {
  enum class Position { unspecified, front, back };

  QString localizedName;
  QString uniqueId;
  Position position = Position::unspecified;

  bool operator==(const CaptureDevice&) const = default;
};

class CaptureDevices {
 public:
  virtual ~CaptureDevices() = default;

  // In the order the system reports them; may be empty.
  virtual std::vector<CaptureDevice> availableCameras() const = 0;
  virtual std::vector<CaptureDevice> availableMicrophones() const = 0;

  static std::shared_ptr<CaptureDevices> shared();
  static void setShared(std::shared_ptr<CaptureDevices> devices);
};

// No devices at all: what a machine without a camera or microphone looks like.
class NoCaptureDevices : public CaptureDevices {
 public:
  std::vector<CaptureDevice> availableCameras() const override { return {}; }
  std::vector<CaptureDevice> availableMicrophones() const override { return {}; }
};

}  // namespace vm
