/*
 * Drives a camera and a microphone session against fake devices and checks which device gets
 * opened, what a failed start leaves behind and what stopping discards. Both managers in a fixture
 * share one fake device list and one fake capture backend. A test fills the fakes and the stored
 * choice, calls start or stop, waits until the manager is idle, and only then reads its state, the
 * backend's counters or the log.
 */
#include <gtest/gtest.h>

#include "core/Log.h"
#include "platform/fake/FakeCaptureDevices.h"
#include "platform/fake/FakeMediaCapture.h"
#include "recording/media/CameraManager.h"
#include "recording/media/MicManager.h"

using namespace vm;

namespace {

using Position = CaptureDevice::Position;

// The fakes are declared before the managers because members are initialised in declaration order
// and the managers' initialisers use them. The lambdas hold `this`, so a fixture must stay where
// it was built; they read the stored ids when called, which lets a test set them after
// construction.
struct Fixture {
  std::shared_ptr<FakeCaptureDevices> devices = std::make_shared<FakeCaptureDevices>();
  std::shared_ptr<FakeMediaCapture> capture = std::make_shared<FakeMediaCapture>();
  std::optional<QString> storedCamera;
  std::optional<QString> storedMicrophone;
  CameraManager camera{devices, capture, [this] { return storedCamera; }};
  MicManager microphone{devices, capture, [this] { return storedMicrophone; }};
};

// 480 values at 48000 a second in one channel make a 10 ms buffer; only the time differs between
// calls.
AudioSamples samplesAt(int64_t hostTimeUs) { return {std::vector<float>(480, 0.5f), 48000, 1, hostTimeUs}; }

}  // namespace

TEST(CameraManager, ChoosesTheStoredCameraThenTheFrontOneThenTheFirst) {
  // The back camera comes first in the list, so opening /dev/video2 proves that position decides,
  // not order.
  const std::vector<CaptureDevice> withFront = {
      {"Back", "/dev/video0", Position::back}, {"Front", "/dev/video2", Position::front}};
  const std::vector<CaptureDevice> withoutFront = {
      {"USB", "/dev/video4", Position::unspecified}, {"Other", "/dev/video6", Position::unspecified}};
  struct Case {
    const char* name;
    std::vector<CaptureDevice> cameras;
    std::optional<QString> stored;
    QString opened;
  };
  const Case cases[] = {
      {"stored camera present", withFront, "/dev/video0", "/dev/video0"},
      {"stored camera gone: front", withFront, "/dev/video9", "/dev/video2"},
      {"nothing stored: front", withFront, std::nullopt, "/dev/video2"},
      {"no front camera: the first", withoutFront, "/dev/video9", "/dev/video4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture per case starts the open count at zero, so a count of 1 means no other camera
    // was tried on the way.
    Fixture f;
    f.devices->cameras = c.cameras;
    f.storedCamera = c.stored;
    f.camera.start();
    f.camera.waitUntilIdle();
    EXPECT_TRUE(f.camera.isRunning());
    EXPECT_EQ(f.capture->lastCameraId, c.opened);
    EXPECT_EQ(f.capture->cameraOpens, 1);
  }
}

// Three rounds on the same managers: no devices, devices that refuse, devices that open. The log
// is shared by all rounds, but each expected message is different, so an earlier round cannot
// satisfy a later check.
TEST(CaptureSessions, DevicesThatAreMissingOrRefuseLeaveNoSession) {
  Fixture f;
  LogCapture log;
  f.camera.start();
  f.microphone.start();
  f.camera.waitUntilIdle();
  f.microphone.waitUntilIdle();
  EXPECT_FALSE(f.camera.isRunning());
  EXPECT_FALSE(f.microphone.isRunning());
  EXPECT_TRUE(log.contains("glimmerpad: no camera device available"));
  EXPECT_TRUE(log.contains("glimmerpad: no mic device available"));
  EXPECT_FALSE(f.camera.requestPermission());  // nothing there: not authorized

  f.devices->cameras = {{"Cam", "/dev/video0", Position::front}};
  f.devices->microphones = {{"Mic", "alsa_input.usb"}};
  f.capture->refusingDevices = {"/dev/video0", "alsa_input.usb"};
  EXPECT_FALSE(f.camera.requestPermission());  // there, but it refuses: denied
  f.camera.start();
  f.microphone.start();
  f.camera.waitUntilIdle();
  f.microphone.waitUntilIdle();
  EXPECT_FALSE(f.camera.isRunning());
  EXPECT_FALSE(f.camera.sessionDevice());
  EXPECT_TRUE(log.contains("glimmerpad: camera input error: device refused"));
  EXPECT_TRUE(log.contains("glimmerpad: mic input error: device refused"));

  // A failed start is tried again from the beginning by the next one.
  f.capture->refusingDevices.clear();
  EXPECT_TRUE(f.camera.requestPermission());
  f.camera.start();
  f.microphone.start();
  f.camera.waitUntilIdle();
  f.microphone.waitUntilIdle();
  EXPECT_TRUE(f.camera.isRunning());
  EXPECT_TRUE(log.contains("glimmerpad: camera started"));
  EXPECT_TRUE(log.contains("glimmerpad: mic started (Mic)"));
}

TEST(CameraManager, StopForgetsTheFrameAndTheNextStartReopensTheSameCamera) {
  Fixture f;
  f.devices->cameras = {{"A", "/dev/video0", Position::front}, {"B", "/dev/video2", Position::back}};
  f.camera.start();
  f.camera.start();  // the second finds the session running
  f.camera.waitUntilIdle();
  EXPECT_EQ(f.capture->cameraOpens, 1);
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::red);
  // The frame is readable as soon as the push returns, so no wait is needed here.
  f.capture->pushFrame(picture);
  EXPECT_EQ(f.camera.latestFrame(), picture);

  f.camera.stop();
  f.camera.waitUntilIdle();
  EXPECT_FALSE(f.camera.isRunning());
  EXPECT_TRUE(f.camera.latestFrame().isNull());
  EXPECT_FALSE(f.capture->cameraOpen());  // the device is released
  // A frame arriving after the stop must not bring a picture back.
  f.capture->pushFrame(picture);
  EXPECT_TRUE(f.camera.latestFrame().isNull());

  f.storedCamera = "/dev/video2";  // chosen later: used from the next launch
  f.camera.start();
  f.camera.waitUntilIdle();
  EXPECT_TRUE(f.camera.isRunning());
  // The first start settled on the front camera, and the restart keeps it although the stored id
  // now names the other one.
  EXPECT_EQ(f.capture->lastCameraId, "/dev/video0");
  EXPECT_EQ(f.capture->cameraOpens, 2);
}

TEST(MicManager, SamplesReachTheHandlerOnlyUntilStop) {
  Fixture f;
  f.devices->microphones = {{"Mic", "alsa_input.usb"}};
  int received = 0;
  // This buffer must not count: the total of 2 below comes from times 1 and 2 alone.
  f.capture->pushSamples(samplesAt(0));  // nothing open yet
  f.microphone.setOnAudioSample([&](const AudioSamples&) { ++received; });
  f.microphone.start();
  f.microphone.waitUntilIdle();
  f.capture->pushSamples(samplesAt(1));
  f.capture->pushSamples(samplesAt(2));
  EXPECT_EQ(received, 2);
  f.microphone.stop();
  f.microphone.waitUntilIdle();
  // Stopping drops the handler as well as the device, so it has to be set again before another
  // start can deliver samples.
  EXPECT_FALSE(f.microphone.hasAudioSampleHandler());
  f.capture->pushSamples(samplesAt(3));
  EXPECT_EQ(received, 2);
}
