// glimmerpad-test-window: a window with known pixels, title and class that tests start as "another
// application". It prints "ready <window id>" (decimal) once the window is mapped and painted.
//
//   --title TEXT             window title (default "Test Window")
//   --class CLASS[,INSTANCE] WM_CLASS class part, and instance part (default: class in lower case)
//   --geometry WxH+X+Y       client area size and position (default 400x300+100+100)
//   --color #RRGGBB          fill colour (default white)
//   --pattern quadrants      top-left red #ff0000, top-right green #00ff00, bottom-left blue
//                            #0000ff, bottom-right yellow #ffff00 (halves rounded down to the left/top)
//   --pattern gradient       a diagonal colour gradient (photo-like content)
//   --pattern page           lines of small black text on white (document-like content)
//   --moving-block MS        a black block one eighth wide and one sixth high that moves to the next
//                            cell of an 8 × 6 grid every MS milliseconds (left to right, top to
//                            bottom); prints "block <col>,<row>" after each move is painted
//   --blinking-block MS      a small black block (a quarter of a grid cell each way) in the top-left
//                            cell, shown and hidden every MS milliseconds, like a text cursor;
//                            prints "blink on" or "blink off" after each change
//   --text LABEL             one line of black text in DejaVu Sans, at --text-size pixels (default 48)
//   --line-edit              a line edit filling the window: prints "text <text>" after every change
//                            and "image <W>x<H>" for every image pasted into it (Ctrl+V)
//   --type KIND              _NET_WM_WINDOW_TYPE: normal, dialog, utility, dock, desktop
//   --skip-taskbar           sets _NET_WM_STATE_SKIP_TASKBAR
//   --no-pid                 removes _NET_WM_PID, as older toolkits never set it
//   --report-clicks          prints "click <x> <y>" (window coordinates) for every mouse press
#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

void say(const QString& line) {
  std::fputs(line.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

class PasteReportingLineEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Paste)) {
      const QMimeData* data = QGuiApplication::clipboard()->mimeData();
      if (data && data->hasImage()) {
        QImage image = qvariant_cast<QImage>(data->imageData());
        say(QStringLiteral("image %1x%2").arg(image.width()).arg(image.height()));
      }
    }
    QLineEdit::keyPressEvent(event);
  }
};

class TestWindow : public QWidget {
 public:
  QColor fill = Qt::white;
  QString pattern;
  QString text;
  int textSize = 48;
  int blockCell = -1;  // grid cell of the moving block, -1 for none
  QRect requested;  // client area wanted, in root coordinates
  bool reportClicks = false;

  bool blinkOn = false;

  void blinkBlock() {
    blinkOn = !blinkOn;
    repaint();
    say(blinkOn ? QStringLiteral("blink on") : QStringLiteral("blink off"));
  }

  void moveBlock() {
    blockCell = (blockCell + 1) % 48;
    repaint();
    say(QStringLiteral("block %1,%2").arg(blockCell % 8).arg(blockCell / 8));
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (reportClicks) {
      const QPoint at = event->position().toPoint();
      say(QStringLiteral("click %1 %2").arg(at.x()).arg(at.y()));
    }
    QWidget::mousePressEvent(event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const int w = width(), h = height(), halfW = w / 2, halfH = h / 2;
    if (pattern == QLatin1String("gradient")) {
      QLinearGradient gradient(0, 0, w, h);
      gradient.setColorAt(0, QColor(0x20, 0x40, 0xc0));
      gradient.setColorAt(0.5, QColor(0xe0, 0x80, 0x30));
      gradient.setColorAt(1, QColor(0x30, 0xa0, 0x60));
      painter.fillRect(rect(), gradient);
    } else if (pattern == QLatin1String("page")) {
      painter.fillRect(rect(), Qt::white);
      QFont font(QStringLiteral("DejaVu Sans"));
      font.setPixelSize(14);
      painter.setFont(font);
      painter.setPen(Qt::black);
      const QString line = QStringLiteral(
          "%1. The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor "
          "jugs. Sphinx of black quartz, judge my vow: 0123456789 (){}[] <>=+-*/");
      for (int row = 0, y = 20; y < h; ++row, y += 18) painter.drawText(8, y, line.arg(row + 1));
    } else if (pattern == QLatin1String("quadrants")) {
      painter.fillRect(0, 0, halfW, halfH, QColor(0xff, 0x00, 0x00));
      painter.fillRect(halfW, 0, w - halfW, halfH, QColor(0x00, 0xff, 0x00));
      painter.fillRect(0, halfH, halfW, h - halfH, QColor(0x00, 0x00, 0xff));
      painter.fillRect(halfW, halfH, w - halfW, h - halfH, QColor(0xff, 0xff, 0x00));
    } else {
      painter.fillRect(rect(), fill);
    }
    if (blockCell >= 0) {
      const int cw = w / 8, ch = h / 6;
      painter.fillRect((blockCell % 8) * cw, (blockCell / 8) * ch, cw, ch, Qt::black);
    }
    if (blinkOn) painter.fillRect(w / 64, h / 48, w / 32, h / 24, Qt::black);
    if (!text.isEmpty()) {
      QFont font(QStringLiteral("DejaVu Sans"));
      font.setPixelSize(textSize);
      painter.setFont(font);
      painter.setPen(Qt::black);
      painter.drawText(rect().adjusted(textSize / 2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       text);
    }
    painter.end();
    if (!painted_) {
      painted_ = true;
      QTimer::singleShot(0, this, [this] { reportReady(); });
    }
  }

 private:
  void reportReady() {
    if (reported_) return;
    if (!windowHandle() || !windowHandle()->isExposed()) {
      QTimer::singleShot(10, this, [this] { reportReady(); });
      return;
    }
    // The window manager first places the frame where the client was asked for; once the frame's
    // size is known, put the client area itself there (bounded: a manager may refuse).
    if (geometry() != requested && placementTries_++ < 200) {
      if (placementTries_ == 1 || placementTries_ % 50 == 0) setGeometry(requested);
      QTimer::singleShot(10, this, [this] { reportReady(); });
      return;
    }
    reported_ = true;
    say(QStringLiteral("ready %1").arg(winId()));
  }
  bool painted_ = false;
  bool reported_ = false;
  int placementTries_ = 0;
};

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
  xcb_atom_t result = reply ? reply->atom : XCB_NONE;
  free(reply);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  // Qt itself would take --geometry for its own use: read the arguments before it does, and hand
  // it the rest.
  QStringList arguments;
  std::vector<char*> qtArguments;
  for (int i = 0; i < argc; ++i) {
    arguments << QString::fromLocal8Bit(argv[i]);
    bool geometryArgument = std::strcmp(argv[i], "--geometry") == 0 ||
                            std::strcmp(argv[i], "-geometry") == 0;
    if (geometryArgument && i + 1 < argc) {
      arguments << QString::fromLocal8Bit(argv[++i]);
      continue;
    }
    qtArguments.push_back(argv[i]);
  }
  int qtArgc = static_cast<int>(qtArguments.size());
  qtArguments.push_back(nullptr);
  QApplication app(qtArgc, qtArguments.data());
  QCommandLineParser parser;
  parser.addHelpOption();
  QCommandLineOption title("title", "Window title.", "text", "Test Window");
  QCommandLineOption wmClass("class", "WM_CLASS class[,instance].", "class");
  QCommandLineOption geometry("geometry", "WxH+X+Y of the client area.", "geometry", "400x300+100+100");
  QCommandLineOption color("color", "Fill colour.", "#rrggbb", "#ffffff");
  QCommandLineOption pattern("pattern", "Pixel pattern: quadrants, gradient, page.", "name");
  QCommandLineOption text("text", "A line of text.", "label");
  QCommandLineOption textSize("text-size", "Text size in pixels.", "pixels", "48");
  QCommandLineOption lineEdit("line-edit", "A line edit that reports its text and pastes.");
  QCommandLineOption type("type", "Window type.", "kind", "normal");
  QCommandLineOption skipTaskbar("skip-taskbar", "Leave the window out of the taskbar.");
  QCommandLineOption noPid("no-pid", "Remove _NET_WM_PID.");
  QCommandLineOption movingBlock("moving-block", "Move a black block every MS milliseconds.", "ms");
  QCommandLineOption blinkingBlock("blinking-block", "Show and hide a black block every MS milliseconds.", "ms");
  QCommandLineOption reportClicks("report-clicks", "Print every mouse press.");
  parser.addOptions({title, wmClass, geometry, color, pattern, text, textSize, lineEdit, type,
                     skipTaskbar, noPid, movingBlock, blinkingBlock, reportClicks});
  parser.process(arguments);

  QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));

  static const QRegularExpression geometryPattern(R"(^(\d+)x(\d+)([+-]\d+)([+-]\d+)$)");
  auto match = geometryPattern.match(parser.value(geometry));
  if (!match.hasMatch()) {
    std::fprintf(stderr, "glimmerpad-test-window: bad --geometry\n");
    return 2;
  }
  TestWindow window;
  window.fill = QColor(parser.value(color));
  window.pattern = parser.value(pattern);
  window.text = parser.value(text);
  window.textSize = parser.value(textSize).toInt();
  window.reportClicks = parser.isSet(reportClicks);
  window.setWindowTitle(parser.value(title));
  window.requested = QRect(match.captured(3).toInt(), match.captured(4).toInt(),
                           match.captured(1).toInt(), match.captured(2).toInt());
  window.setGeometry(window.requested);
  if (parser.isSet(lineEdit)) {
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new PasteReportingLineEdit(&window);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(window.textSize);
    edit->setFont(font);
    layout->addWidget(edit);
    QObject::connect(edit, &QLineEdit::textChanged,
                     [](const QString& value) { say(QStringLiteral("text ") + value); });
    edit->setFocus();
  }

  // Properties Qt does not let us choose are set on the native window before it is mapped.
  const xcb_window_t id = static_cast<xcb_window_t>(window.winId());
  auto* native = app.nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = native ? native->connection() : nullptr;
  if (!c) {
    std::fprintf(stderr, "glimmerpad-test-window: needs the xcb platform\n");
    return 2;
  }
  if (parser.isSet(wmClass)) {
    QStringList parts = parser.value(wmClass).split(',');
    QByteArray className = parts.value(0).toUtf8();
    QByteArray instance = parts.size() > 1 ? parts[1].toUtf8() : className.toLower();
    QByteArray value = instance + '\0' + className + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        value.size(), value.constData());
  }
  const QString kind = parser.value(type);
  if (kind != QLatin1String("normal")) {
    QByteArray name = "_NET_WM_WINDOW_TYPE_" + kind.toUpper().toLatin1();
    xcb_atom_t value = atom(c, name.constData());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, &value);
  }
  if (parser.isSet(skipTaskbar)) {
    xcb_atom_t value = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        1, &value);
  }
  if (parser.isSet(noPid)) xcb_delete_property(c, id, atom(c, "_NET_WM_PID"));
  xcb_flush(c);

  QTimer blockTimer;
  if (parser.isSet(movingBlock)) {
    QObject::connect(&blockTimer, &QTimer::timeout, &window, [&window] { window.moveBlock(); });
    blockTimer.start(std::max(1, parser.value(movingBlock).toInt()));
  } else if (parser.isSet(blinkingBlock)) {
    QObject::connect(&blockTimer, &QTimer::timeout, &window, [&window] { window.blinkBlock(); });
    blockTimer.start(std::max(1, parser.value(blinkingBlock).toInt()));
  }

  window.show();
  return app.exec();
}
