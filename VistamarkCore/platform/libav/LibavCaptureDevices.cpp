/*
 * Lists capture devices afresh on each call. Cameras come from the video nodes in /dev, each
 * opened briefly to ask its driver what it does; microphones come from libavdevice's "pulse"
 * input. Failures are not reported: a node that cannot be opened or queried is left out, and a
 * failed source listing gives an empty list.
 */
#include "platform/libav/LibavCaptureDevices.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <QDir>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace vm {
namespace {

void registerDevices() {
  static std::once_flag once;
  std::call_once(once, [] { avdevice_register_all(); });
}

// The node's card name when it captures video; empty otherwise (metadata and output nodes).
QString videoCaptureName(const QString& path) {
  // The node is opened only to be queried. O_CLOEXEC keeps the descriptor from leaking into child
  // programs.
  const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  v4l2_capability capability = {};
  QString name;
  if (::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0) {
    // `capabilities` covers the whole device, `device_caps` just this node. A camera with a
    // capture node and a metadata node may report capture in `capabilities` for both, so the
    // per-node field is preferred when the driver fills it in.
    const uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps
                                                                           : capability.capabilities;
    if (caps & V4L2_CAP_VIDEO_CAPTURE) {
      name = QString::fromUtf8(reinterpret_cast<const char*>(capability.card));
      // An empty name means "not a camera" to the caller, so a capturing node without a card name
      // goes by its path.
      if (name.isEmpty()) name = path;
    }
  }
  ::close(fd);
  return name;
}

}  // namespace

std::vector<CaptureDevice> LibavCaptureDevices::availableCameras() const {
  // QDir::System is what lets device nodes through; they are not regular files.
  QStringList nodes = QDir("/dev").entryList({"video*"}, QDir::System | QDir::Files);
  // video2 before video10
  std::sort(nodes.begin(), nodes.end(), [](const QString& a, const QString& b) {
    // The number starts after the five letters of "video"; a name without a valid number there
    // counts as 0.
    return a.mid(5).toInt() < b.mid(5).toInt();
  });
  std::vector<CaptureDevice> cameras;
  for (const QString& node : nodes) {
    const QString path = "/dev/" + node;
    const QString name = videoCaptureName(path);
    if (!name.isEmpty()) cameras.push_back({name, path, CaptureDevice::Position::unspecified});
  }
  return cameras;
}

std::vector<CaptureDevice> LibavCaptureDevices::availableMicrophones() const {
  registerDevices();
  const AVInputFormat* pulse = av_find_input_format("pulse");
  if (!pulse) return {};
  AVDeviceInfoList* list = nullptr;
  std::vector<CaptureDevice> microphones;
  if (avdevice_list_input_sources(pulse, nullptr, nullptr, &list) >= 0 && list) {
    for (int i = 0; i < list->nb_devices; ++i) {
      const AVDeviceInfo* info = list->devices[i];
      const QString name = QString::fromUtf8(info->device_name);
      if (name.endsWith(".monitor")) continue;  // what an output plays, not a microphone
      CaptureDevice device{QString::fromUtf8(info->device_description), name,
                           CaptureDevice::Position::unspecified};
      if (device.localizedName.isEmpty()) device.localizedName = name;
      // default_device indexes libav's full list, monitors included, so it is compared with `i`
      // and not with the position in `microphones`. With a monitor at 0, microphones at 1 and 2
      // and default_device 2, the result is entry 2, then entry 1. If the default is a monitor,
      // the order stays as listed.
      if (i == list->default_device)
        microphones.insert(microphones.begin(), device);
      else
        microphones.push_back(device);
    }
  }
  avdevice_free_list_devices(&list);
  return microphones;
}

}  // namespace vm
