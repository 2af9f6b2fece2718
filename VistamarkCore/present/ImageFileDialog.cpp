#include "present/ImageFileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

namespace vm {

namespace {

QString imageNameFilter() {
  QStringList patterns;
  for (const QByteArray& format : QImageReader::supportedImageFormats())
    patterns << QStringLiteral("*.") + QString::fromLatin1(format);
  return QStringLiteral("Images (") + patterns.join(' ') + QStringLiteral(")");
}

}  // namespace

ImageFileDialog::ImageFileDialog(const QString& message, std::function<void(QImage)> done)
    : UnmanagedPanel(false) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(message);
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(message, this);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  layout->addWidget(label);
  // The file dialog lives inside this panel rather than as a window of its own.
  fileDialog_ = new QFileDialog(this, message, QDir::homePath(), imageNameFilter());
  fileDialog_->setWindowFlags(Qt::Widget);
  fileDialog_->setOption(QFileDialog::DontUseNativeDialog);
  fileDialog_->setFileMode(QFileDialog::ExistingFile);
  fileDialog_->setAcceptMode(QFileDialog::AcceptOpen);
  layout->addWidget(fileDialog_);
  connect(fileDialog_, &QFileDialog::finished, this, [this, done](int result) {
    QImage image;
    const QStringList files = fileDialog_->selectedFiles();
    if (result == QDialog::Accepted && !files.isEmpty()) image = QImage(files.front());
    // The answer first: whoever gets it takes the keyboard while this panel still holds it, so
    // the focus never falls back to the root window (where the window manager would hand it to
    // the last managed window).
    if (done) done(image);
    close();
  });
  resize(780, 520);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
}

ImageFileDialog* ImageFileDialog::open(const QString& message, std::function<void(QImage)> done) {
  auto* panel = new ImageFileDialog(message, std::move(done));
  panel->show();
  // Typing goes to the file name field, as in a dialog of its own.
  QWidget* field = panel->fileDialog_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  panel->takeKeyboard(field ? field : panel->fileDialog_);
  return panel;
}

}  // namespace vm
