#include "platform/qt/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace vm {
namespace {
QClipboard* systemClipboard() {
  // No clipboard without a GUI application (the --mcp process, tools).
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                      : nullptr;
}
}  // namespace

void QtClipboard::clear() {
  if (auto* c = systemClipboard()) c->clear();
}

void QtClipboard::setText(const QString& text) {
  if (auto* c = systemClipboard()) c->setText(text);
}

void QtClipboard::setImage(const QImage& image) {
  // Qt offers the image in every format it can write (image/png first) for as long as we own
  // the selection.
  if (auto* c = systemClipboard()) c->setImage(image);
}

std::optional<QString> QtClipboard::text() const {
  auto* c = systemClipboard();
  if (!c) return std::nullopt;
  const QMimeData* data = c->mimeData();
  if (!data || !data->hasText()) return std::nullopt;
  return data->text();
}

QImage QtClipboard::image() const {
  auto* c = systemClipboard();
  return c ? c->image() : QImage();
}

}  // namespace vm
