#pragma once
// The four permissions the application asks for. Only screen recording and accessibility hold
// the set-up wizard back; camera and microphone are optional and offered on the recording tour.
namespace vm {

enum class OnboardingPermission { screenRecording, accessibility, camera, mic };

}  // namespace vm
