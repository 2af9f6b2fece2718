// Permission checks through the platform's probes, and what a device's presence means.
#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <memory>

#include "TestEnvironment.h"
#include "onboarding/PermissionHelpers.h"
#include "platform/PermissionProbes.h"
#include "platform/fake/FakePermissionProbes.h"

namespace {

using vm::DeviceAccess;
using vm::OnboardingPermission;
using vm::PermissionHelpers;

// Drives the permission helper through fake probes and checks its answers. The fixture and the
// helper hold the same probes object, so a test sets a field and the next question reflects it.
// Immediate questions are compared by value, while a request is also checked for when and on which
// thread its callback runs. The last test needs no helper: it checks how a list of capture devices
// is reduced to one of the access values that the first test puts into the probes.
class PermissionHelpersTest : public ::testing::Test {
 protected:
  std::shared_ptr<vm::FakePermissionProbes> probes = std::make_shared<vm::FakePermissionProbes>();
  // Must stay below probes: members are initialised in order of declaration, and this one is built
  // from that pointer.
  PermissionHelpers helpers{probes};
};

TEST_F(PermissionHelpersTest, GrantedAndDeniedFollowTheProbes) {
  struct Case {
    DeviceAccess device;
    bool granted, denied;
  };
  // An absent device is neither granted nor denied, so a false isGranted does not imply a true
  // isDenied.
  for (const Case& c : {Case{DeviceAccess::absent, false, false}, Case{DeviceAccess::denied, false, true},
                        Case{DeviceAccess::granted, true, false}}) {
    probes->camera = c.device;
    probes->microphone = c.device;
    for (OnboardingPermission device : {OnboardingPermission::camera, OnboardingPermission::mic}) {
      EXPECT_EQ(helpers.isGranted(device), c.granted) << int(c.device);
      EXPECT_EQ(helpers.isDenied(device), c.denied) << int(c.device);
    }
  }
  for (bool on : {false, true}) {
    probes->screen = on;
    probes->windows = on;
    EXPECT_EQ(helpers.isGranted(OnboardingPermission::screenRecording), on);
    EXPECT_EQ(helpers.isGranted(OnboardingPermission::accessibility), on);
    // The desktop offers no refusal for these two.
    EXPECT_FALSE(helpers.isDenied(OnboardingPermission::screenRecording));
    EXPECT_FALSE(helpers.isDenied(OnboardingPermission::accessibility));
  }
  // No settings page to send the person to on this desktop.
  for (auto p : {OnboardingPermission::screenRecording, OnboardingPermission::accessibility,
                 OnboardingPermission::camera, OnboardingPermission::mic})
    EXPECT_FALSE(PermissionHelpers::settingsURL(p));
}

TEST_F(PermissionHelpersTest, WithoutProbesNothingIsGranted) {
  PermissionHelpers none(nullptr);
  EXPECT_FALSE(none.isGranted(OnboardingPermission::screenRecording));
  EXPECT_FALSE(none.isDenied(OnboardingPermission::camera));
  // Stays empty until the callback runs, which keeps "no answer yet" apart from "answered no".
  std::optional<bool> answer;
  QObject context;
  none.request(OnboardingPermission::mic, &context, [&](bool granted) { answer = granted; });
  // Without probes the callback still comes, with false, so a caller waiting for it is not left
  // hanging.
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return answer.has_value(); }));
  EXPECT_FALSE(*answer);
}

TEST_F(PermissionHelpersTest, RequestAnswersLaterOnTheMainThreadAndNotAfterItsContextWent) {
  probes->windows = true;
  QObject context;
  std::optional<bool> answer;
  Qt::HANDLE answeredOn = nullptr;
  // The check keeps the probes it was asked with, even when the helper is gone before it runs.
  auto asking = std::make_unique<PermissionHelpers>(probes);
  asking->request(OnboardingPermission::accessibility, &context, [&](bool granted) {
    answer = granted;
    answeredOn = QThread::currentThreadId();
  });
  asking.reset();
  EXPECT_FALSE(answer) << "never from inside the call";
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return answer.has_value(); }));
  EXPECT_TRUE(*answer);
  // The check may run elsewhere, but the answer is brought back to the thread that asked.
  EXPECT_EQ(answeredOn, QThread::currentThreadId());

  bool called = false;
  auto gone = std::make_unique<QObject>();
  helpers.request(OnboardingPermission::camera, gone.get(), [&](bool) { called = true; });
  // The context goes after the request is made but before this thread handles events again, so no
  // answer has been delivered yet.
  gone.reset();
  // Every check has ended and posted its answer: delivering them calls nobody.
  QThreadPool::globalInstance()->waitForDone();
  // Waiting for the pool only ends the checks. An answer still queued for this thread would run
  // here, so without this line the test would pass without proving anything.
  QCoreApplication::processEvents();
  EXPECT_FALSE(called);
}

TEST(DeviceAccess, ListedDevicesThatOpenAreGrantedOthersDenied) {
  using vm::deviceAccessOf;
  struct Case {
    const char* name;
    std::vector<vm::CaptureDevice> devices;
    DeviceAccess expected;
  };
  // One device that opens is enough, wherever it stands in the list. A name that is no device
  // path, like the sound server's source, counts as granted because it is listed.
  const Case cases[] = {
      {"none listed", {}, DeviceAccess::absent},
      {"a node that opens", {{"Cam", "/dev/null"}}, DeviceAccess::granted},
      {"listed but refusing to open", {{"Cam", "/dev/glimmerpad-no-such-device"}}, DeviceAccess::denied},
      {"one of several opens", {{"Cam", "/dev/glimmerpad-no-such-device"}, {"Cam 2", "/dev/null"}},
       DeviceAccess::granted},
      {"a sound server's source", {{"Mic", "alsa_input.usb-mic"}}, DeviceAccess::granted},
  };
  for (const Case& c : cases) EXPECT_EQ(deviceAccessOf(c.devices), c.expected) << c.name;
}

}  // namespace
