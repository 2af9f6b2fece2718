/*
 * Pins the rules by which StorageManager turns stored settings into values and values into stored
 * settings. One table test plants raw JSON through Preferences and reads it back through the
 * StorageManager getters; another calls the setters and inspects the raw stored JSON, so each
 * direction is checked without relying on the other. A last test rewrites the preferences file
 * behind both. All share that one file, and the last test starts by expecting a default, so it
 * needs a file without VideoFps.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

#include "StorageFixture.h"
#include "core/Preferences.h"

using nlohmann::json;
using vm::Preferences;
using vm::StorageManager;

namespace {

StorageManager& storage() { return StorageManager::shared(); }

// How each key reads through StorageManager, as JSON so one table covers every type.
json readThroughStorage(const std::string& key) {
  static const std::map<std::string, std::function<json()>> readers = {
      {"StorageRetentionDays", [] { return json(storage().retentionDays()); }},
      {"SaveRawVideo", [] { return json(storage().saveRawVideo()); }},
      {"VideoFps", [] { return json(storage().videoFps()); }},
      {"ShowCursorInRecording", [] { return json(storage().showCursorInRecording()); }},
      {"EnableCamera", [] { return json(storage().enableCamera()); }},
      {"CameraSize", [] { return json(storage().cameraSize()); }},
      {"CameraDiameter", [] { return json(storage().cameraDiameter()); }},
      {"CameraBorderColor", [] { return json(storage().cameraBorderColor().toStdString()); }},
      {"CameraPosition", [] { return json(storage().cameraPosition().toStdString()); }},
      {"CameraDeviceId",
       [] {
         auto id = storage().cameraDeviceId();
         return id ? json(id->toStdString()) : json(nullptr);
       }},
      {"EnableMic", [] { return json(storage().enableMic()); }},
      {"MicDeviceId",
       [] {
         auto id = storage().micDeviceId();
         return id ? json(id->toStdString()) : json(nullptr);
       }},
      {"HasOnboarded", [] { return json(storage().hasOnboarded()); }},
  };
  // at() throws for a key without a reader, so a mistyped key in the table fails the test and is
  // not passed over.
  return readers.at(key)();
}

// Absent and null are different inputs: an empty stored leaves the key out, while json(nullptr)
// stores a null, as the cursor case does.
struct ReadCase {
  const char* name;
  const char* key;
  std::optional<json> stored;  // nothing: key absent
  json expected;               // null: reads as none
};

}  // namespace

// Wrong types give the default, and so do numbers below 1 for retention, rate and diameter. Other
// numbers outside the range are pulled to its edge, so a rate of 100 reads as 60 and a diameter of
// 30 as 60. Camera size differs: absent or text gives 0, but a number outside 0 to 2 gives 1. The
// rate 18446744073709551615 must read as 60; squeezed into a signed 64-bit integer it would turn
// into -1 and read as 30.
TEST(StoragePreferences, EachKeyReadsByItsRule) {
  const ReadCase cases[] = {
      {"retention absent", "StorageRetentionDays", std::nullopt, 30},
      {"retention 0", "StorageRetentionDays", json(0), 30},
      {"retention negative", "StorageRetentionDays", json(-5), 30},
      {"retention 1", "StorageRetentionDays", json(1), 1},
      {"retention as text", "StorageRetentionDays", json("7"), 30},
      {"retention fraction", "StorageRetentionDays", json(7.5), 30},

      {"raw video absent", "SaveRawVideo", std::nullopt, true},
      {"raw video false", "SaveRawVideo", json(false), false},
      {"raw video not a boolean", "SaveRawVideo", json(0), true},
      {"raw video text", "SaveRawVideo", json("false"), true},

      {"fps absent", "VideoFps", std::nullopt, 30},
      {"fps 0", "VideoFps", json(0), 30},
      {"fps negative", "VideoFps", json(-10), 30},
      {"fps 1", "VideoFps", json(1), 1},
      {"fps 24", "VideoFps", json(24), 24},
      {"fps 100", "VideoFps", json(100), 60},
      {"fps beyond 64 bits", "VideoFps", json(18446744073709551615ULL), 60},
      {"fps as text", "VideoFps", json("24"), 30},

      {"cursor absent", "ShowCursorInRecording", std::nullopt, true},
      {"cursor false", "ShowCursorInRecording", json(false), false},
      {"cursor not a boolean", "ShowCursorInRecording", json(nullptr), true},

      {"camera absent", "EnableCamera", std::nullopt, false},
      {"camera true", "EnableCamera", json(true), true},
      {"camera not a boolean", "EnableCamera", json(1), false},

      {"camera size absent", "CameraSize", std::nullopt, 0},
      {"camera size 0", "CameraSize", json(0), 0},
      {"camera size 2", "CameraSize", json(2), 2},
      {"camera size 5", "CameraSize", json(5), 1},
      {"camera size -1", "CameraSize", json(-1), 1},
      {"camera size as text", "CameraSize", json("large"), 0},

      {"diameter absent", "CameraDiameter", std::nullopt, 120},
      {"diameter 0", "CameraDiameter", json(0), 120},
      {"diameter negative", "CameraDiameter", json(-50), 120},
      {"diameter 30", "CameraDiameter", json(30), 60},
      {"diameter 150", "CameraDiameter", json(150), 150},
      {"diameter 500", "CameraDiameter", json(500), 240},

      {"border absent", "CameraBorderColor", std::nullopt, "none"},
      {"border blue", "CameraBorderColor", json("blue"), "blue"},
      {"border not text", "CameraBorderColor", json(3), "none"},

      {"position absent", "CameraPosition", std::nullopt, "bottom-right"},
      {"position top-left", "CameraPosition", json("top-left"), "top-left"},

      {"camera device absent", "CameraDeviceId", std::nullopt, nullptr},
      {"camera device", "CameraDeviceId", json("/dev/video2"), "/dev/video2"},
      {"camera device not text", "CameraDeviceId", json(7), nullptr},

      {"mic absent", "EnableMic", std::nullopt, false},
      {"mic true", "EnableMic", json(true), true},

      {"mic device absent", "MicDeviceId", std::nullopt, nullptr},
      {"mic device", "MicDeviceId", json("alsa_input.usb"), "alsa_input.usb"},

      {"onboarded absent", "HasOnboarded", std::nullopt, false},
      {"onboarded true", "HasOnboarded", json(true), true},
      {"onboarded text", "HasOnboarded", json("yes"), false},
  };
  for (const auto& c : cases) {
    // Clears what an earlier case left under the same key; without it an absent case could read an
    // older value.
    Preferences::shared().remove(c.key);
    if (c.stored) {
      ASSERT_TRUE(Preferences::shared().setValue(c.key, *c.stored)) << c.name;
    }
    EXPECT_EQ(readThroughStorage(c.key), c.expected) << c.name;
  }
}

// Setters and getters do not mirror each other. Setting a rate of 0 stores 1, though a stored 0
// reads as 30; setting camera size 7 stores 2, though a stored 5 reads as 1. Setting the size also
// writes a matching diameter of 80, 120 or 180, whereas a retention of -4 is stored as given and
// left for the getter to replace.
TEST(StoragePreferences, WritesStoreByTheirRule) {
  struct WriteCase {
    const char* name;
    std::function<void()> write;
    std::map<std::string, json> expectedStored;  // null: key absent
  };
  const WriteCase cases[] = {
      {"fps 0 stores 1", [] { storage().setVideoFps(0); }, {{"VideoFps", 1}}},
      {"fps 500 stores 60", [] { storage().setVideoFps(500); }, {{"VideoFps", 60}}},
      {"fps 25 stores 25", [] { storage().setVideoFps(25); }, {{"VideoFps", 25}}},
      {"camera size 7", [] { storage().setCameraSize(7); },
       {{"CameraSize", 2}, {"CameraDiameter", 180}}},
      {"camera size -3", [] { storage().setCameraSize(-3); },
       {{"CameraSize", 0}, {"CameraDiameter", 80}}},
      {"camera size 1", [] { storage().setCameraSize(1); },
       {{"CameraSize", 1}, {"CameraDiameter", 120}}},
      {"diameter 30", [] { storage().setCameraDiameter(30); }, {{"CameraDiameter", 60}}},
      {"diameter 500", [] { storage().setCameraDiameter(500); }, {{"CameraDiameter", 240}}},
      {"retention stored unchanged", [] { storage().setRetentionDays(-4); },
       {{"StorageRetentionDays", -4}}},
      {"border stored unchanged", [] { storage().setCameraBorderColor("red"); },
       {{"CameraBorderColor", "red"}}},
      {"position stored unchanged", [] { storage().setCameraPosition("top-right"); },
       {{"CameraPosition", "top-right"}}},
      {"raw video", [] { storage().setSaveRawVideo(false); }, {{"SaveRawVideo", false}}},
      {"cursor", [] { storage().setShowCursorInRecording(false); },
       {{"ShowCursorInRecording", false}}},
      {"camera", [] { storage().setEnableCamera(true); }, {{"EnableCamera", true}}},
      {"mic", [] { storage().setEnableMic(true); }, {{"EnableMic", true}}},
      {"camera device none removes the key",
       [] {
         // Stores an id first, so that the key has something to lose; a setter that ignored none
         // would leave cam-1 behind.
         storage().setCameraDeviceId(QString("cam-1"));
         storage().setCameraDeviceId(std::nullopt);
       },
       {{"CameraDeviceId", nullptr}}},
      {"mic device none removes the key",
       [] {
         storage().setMicDeviceId(QString("mic-1"));
         storage().setMicDeviceId(std::nullopt);
       },
       {{"MicDeviceId", nullptr}}},
      {"mic device stored", [] { storage().setMicDeviceId(QString("mic-2")); },
       {{"MicDeviceId", "mic-2"}}},
      {"reset onboarding stores false",
       [] {
         // Starts from true, so the reset has to change the stored value. Removing the key would
         // also read as false but fails here, since the row demands a stored false.
         storage().setHasOnboarded(true);
         storage().resetOnboarding();
       },
       {{"HasOnboarded", false}}},
      {"base directory none removes the key",
       [] {
         storage().setBaseDirectory(glimmerpad_test::testHome() + "/elsewhere");
         storage().setBaseDirectory(std::nullopt);
       },
       {{"StorageBaseDirectory", nullptr}}},
  };
  for (const auto& c : cases) {
    c.write();
    for (const auto& [key, expected] : c.expectedStored) {
      // Reads the raw value, not the getter, since a getter's default could hide a wrong or
      // missing entry.
      auto stored = Preferences::shared().value(key);
      if (expected.is_null()) {
        EXPECT_FALSE(stored.has_value()) << c.name << ": " << key;
      } else {
        // A missing key turns into JSON null here and so fails the comparison with the row's name,
        // where calling value() on it would throw.
        EXPECT_EQ(stored.value_or(json()), expected) << c.name << ": " << key;
      }
    }
  }
}

TEST(StoragePreferences, ChangesByAnotherProcessShowAtOnce) {
  // The app and the --mcp process share one file: nothing may be cached between reads.
  EXPECT_EQ(storage().videoFps(), 30);
  // Writes the file directly, past Preferences, the way a second process would, so no setter in
  // this process learns of the change.
  ASSERT_TRUE(glimmerpad_test::writeFile(Preferences::shared().filePath(),
                                         R"({"VideoFps": 12, "HasOnboarded": true})"));
  EXPECT_EQ(storage().videoFps(), 12);
  EXPECT_TRUE(storage().hasOnboarded());
  ASSERT_TRUE(glimmerpad_test::writeFile(Preferences::shared().filePath(), "not json"));
  // A file that does not parse counts as having no keys: the answer is the default 30, not the 12
  // read a moment ago.
  EXPECT_EQ(storage().videoFps(), 30);
  EXPECT_FALSE(storage().hasOnboarded());
}
