// Text recognition of real X11 windows, captured from the private display the way the capture
// tools capture a region: windows drawn with the X core fixed fonts by the X server itself, a
// small light window inside a dark region, and a Qt window in DejaVu Sans.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <xcb/xcb.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ScreenTextCorpus.h"
#include "TestEnvironment.h"
#include "TestWindowProcess.h"
#include "core/TextRecognizer.h"
#include "platform/DisplayProvider.h"
#include "platform/ScreenGrabber.h"
#include "platform/tesseract/TesseractTextRecognitionEngine.h"

using namespace vm;
using glimmerpad_test::waitUntil;

namespace {

const QString kSentence = QStringLiteral("Build failed: 3 errors in main.cpp line 42");

// Windows that this test draws itself with the X core protocol: placed exactly (override
// redirect, no frame), filled with a colour and showing one line in a core font.
class CoreFontWindows {
 public:
  CoreFontWindows() : connection_(xcb_connect(nullptr, nullptr)) {}
  ~CoreFontWindows() {
    for (const Window& w : windows_) xcb_destroy_window(connection_, w.id);
    xcb_flush(connection_);
    xcb_disconnect(connection_);
  }
  bool connected() const { return !xcb_connection_has_error(connection_); }

  // False when the font is missing or a request fails.
  bool add(QRect rect, uint32_t background, uint32_t foreground, const char* font = nullptr,
           const QString& text = {}) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    Window w{xcb_generate_id(connection_), 0, text.toLatin1()};
    const uint32_t values[] = {background, 1};
    if (!check(xcb_create_window_checked(connection_, XCB_COPY_FROM_PARENT, w.id, screen->root,
                                         int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()),
                                         uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                                         screen->root_visual,
                                         XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values))) {
      return false;
    }
    windows_.push_back(w);
    if (font) {
      const xcb_font_t fontId = xcb_generate_id(connection_);
      if (!check(xcb_open_font_checked(connection_, fontId, uint16_t(std::strlen(font)), font))) {
        return false;
      }
      windows_.back().gc = xcb_generate_id(connection_);
      const uint32_t gcValues[] = {foreground, background, fontId};
      if (!check(xcb_create_gc_checked(connection_, windows_.back().gc, w.id,
                                       XCB_GC_FOREGROUND | XCB_GC_BACKGROUND | XCB_GC_FONT, gcValues))) {
        return false;
      }
      xcb_close_font(connection_, fontId);
    }
    return check(xcb_map_window_checked(connection_, w.id));
  }

  // Draws every window's text (again); the server keeps no pixels of unmapped or covered windows.
  void draw() {
    for (const Window& w : windows_) {
      if (w.gc && !w.text.isEmpty()) {
        xcb_image_text_8(connection_, uint8_t(w.text.size()), w.id, w.gc, 12, 28, w.text.constData());
      }
    }
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }

 private:
  struct Window {
    xcb_window_t id;
    xcb_gcontext_t gc;
    QByteArray text;
  };
  bool check(xcb_void_cookie_t cookie) {
    xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
    free(error);
    return !error;
  }
  xcb_connection_t* connection_;
  std::vector<Window> windows_;
};

uint32_t primaryId() { return DisplayProvider::shared()->displays().front().id; }

QImage captureRect(const QRect& rect) {
  return ScreenGrabber::shared()->captureDisplayRect(primaryId(), QRectF(rect), rect.size(), false);
}

// Waits until the region shows text in `foreground` (the server has drawn it), then returns it.
QImage captureDrawn(CoreFontWindows& windows, const QRect& rect, uint32_t foreground) {
  QImage image;
  waitUntil([&] {
    windows.draw();
    image = captureRect(rect);
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if ((image.pixel(x, y) & 0xffffff) == foreground) return true;
      }
    }
    return false;
  });
  return image;
}

class X11ScreenText : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(DisplayProvider::shared()->displays().empty()) << "no X display";
    TextRecognitionEngine::setShared(std::make_shared<TesseractTextRecognitionEngine>());
  }
};

}  // namespace

TEST_F(X11ScreenText, WindowsInTheCoreFixedFontsAreRead) {
  // The fixed fonts are among the hardest cases: a character error rate under 2 % over all.
  struct Case {
    const char* font;
    uint32_t background, foreground;
    QString text;
  } const cases[] = {
      {"7x13", 0xffffff, 0x1f1f1f, kSentence},
      {"9x15", 0x1e1e1e, 0xd4d4d4, QStringLiteral("Connection refused on port 8080")},
      {"8x13", 0xc8c8c8, 0x000000, QStringLiteral("Version 2.14.1 is ready to install")},
      {"6x13", 0x2b2b2b, 0xe0e0e0, QStringLiteral("Search results for invoice 4217")},
      {"7x14", 0xf0f0f0, 0x202020, QStringLiteral("Select all messages from Marta")},
      {"8x16", 0x252526, 0xcccccc, QStringLiteral("Disk usage: 73% of 512 GB")},
  };
  int errors = 0, chars = 0;
  QStringList read;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    CoreFontWindows windows;
    ASSERT_TRUE(windows.connected());
    const QRect rect(120, 100 + 60 * int(i), 440, 44);
    ASSERT_TRUE(windows.add(rect, c.background, c.foreground, c.font, c.text)) << c.font;
    const QString text = TextRecognizer::recognizeJoined(captureDrawn(windows, rect, c.foreground));
    errors += glimmerpad_test::editDistance(text, c.text);
    chars += int(c.text.size());
    read.append(QStringLiteral("%1: %2").arg(QLatin1String(c.font), text));
  }
  EXPECT_LT(100.0 * errors / chars, 2.0) << read.join('\n').toStdString();
}

TEST_F(X11ScreenText, ASmallLightWindowInsideADarkRegionIsRead) {
  CoreFontWindows windows;
  ASSERT_TRUE(windows.connected());
  const QRect region(300, 200, 500, 300);
  ASSERT_TRUE(windows.add(region, 0x1b1b1b, 0));
  ASSERT_TRUE(windows.add(QRect(340, 320, 420, 44), 0xf2f2f2, 0x000000, "7x14", kSentence));
  const QImage image = captureDrawn(windows, region, 0x000000);
  const auto lines = TextRecognizer::recognize(image);
  ASSERT_EQ(lines.size(), 1u) << TextRecognizer::recognizeJoined(image).toStdString();
  EXPECT_EQ(lines[0].text, kSentence);
  // The line's box lies in the small window, which covers rows 120..164 of the region's 300
  // (from the top): y from the bottom between 136/300 and 180/300.
  EXPECT_GT(lines[0].boundingBox.y(), 136.0 / 300);
  EXPECT_LT(lines[0].boundingBox.y() + lines[0].boundingBox.height(), 180.0 / 300);
}

TEST_F(X11ScreenText, AQtWindowInDejaVuSansIsReadExactly) {
  glimmerpad_test::TestWindowProcess window;
  ASSERT_TRUE(window.start({"--title", "Build log", "--geometry", "460x40+200+600", "--color",
                            "#f0f0f0", "--text", kSentence, "--text-size", "13"}));
  const QRect rect(200, 600, 460, 40);
  QImage image;
  // Until the window manager has placed it and the screen shows its text.
  ASSERT_TRUE(waitUntil([&] {
    image = captureRect(rect);
    return TextRecognizer::recognizeJoined(image) == kSentence;
  })) << TextRecognizer::recognizeJoined(image).toStdString();
}
