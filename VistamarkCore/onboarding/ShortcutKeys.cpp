/*
 * Builds the row of key caps once, in the constructor, and leaves the widget's fixed size to
 * follow the layout.
 */
#include "onboarding/ShortcutKeys.h"

#include <QHBoxLayout>
#include <QTextBoundaryFinder>

#include "onboarding/Keycap.h"

namespace vm {

ShortcutKeys::ShortcutKeys(QStringList keys, QWidget* parent)
    : QWidget(parent), keys_(std::move(keys)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->setSizeConstraint(QLayout::SetFixedSize);
  for (const QString& key : keys_)
    row->addWidget(new Keycap(key, needsWideCap(key)), 0, Qt::AlignVCenter);
}

bool ShortcutKeys::needsWideCap(const QString& label) {
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, label);
  int characters = 0;
  // The finder starts at 0 and gives -1 past the end: "Drag" returns true at its second boundary,
  // while an empty label counts none and stays narrow.
  while (graphemes.toNextBoundary() != -1) {
    if (++characters > 1) return true;
  }
  return false;
}

}  // namespace vm
