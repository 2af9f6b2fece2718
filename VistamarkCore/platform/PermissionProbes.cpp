/*
 * Answers whether a capture device is usable by opening its node and closing it again at once, and
 * keeps the process-wide PermissionProbes in one slot shared by the three static accessors.
 */
#include "platform/PermissionProbes.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include "platform/SharedSlot.h"

namespace vm {
namespace {
SharedSlot<PermissionProbes>& permissionProbesSlot() {
  static SharedSlot<PermissionProbes> instance;
  return instance;
}

bool deviceNodeOpens(const QString& path) {
  // Non-blocking: a device busy in another program must not hold the caller up.
  int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  // A node that refuses writing but grants reading still counts as opening.
  if (fd < 0) fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}
}  // namespace

std::shared_ptr<PermissionProbes> PermissionProbes::shared() { return permissionProbesSlot().get(); }
void PermissionProbes::setShared(std::shared_ptr<PermissionProbes> probes) { permissionProbesSlot().set(std::move(probes)); }
void PermissionProbes::setFactory(std::function<std::shared_ptr<PermissionProbes>()> factory) {
  permissionProbesSlot().setFactory(std::move(factory));
}

DeviceAccess deviceAccessOf(const std::vector<CaptureDevice>& devices) {
  if (devices.empty()) return DeviceAccess::absent;
  for (const CaptureDevice& device : devices) {
    // One usable device settles the answer: with "/dev/video0" refused and "/dev/video1" opening
    // the result is granted, and an id outside /dev/ gives granted without any open being tried.
    if (!device.uniqueId.startsWith(QLatin1String("/dev/"))) return DeviceAccess::granted;
    if (deviceNodeOpens(device.uniqueId)) return DeviceAccess::granted;
  }
  return DeviceAccess::denied;
}

}  // namespace vm
