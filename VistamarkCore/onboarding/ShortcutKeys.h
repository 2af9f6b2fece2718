#pragma once
// A shortcut drawn as a row of key caps, one per key label in the order given ("⌘", "⇧", "1").
// A label of one user-perceived character gets a narrow cap, a longer one ("Drag") a wide cap.
#include <QStringList>
#include <QWidget>

namespace vm {

class ShortcutKeys : public QWidget {
 public:
  explicit ShortcutKeys(QStringList keys, QWidget* parent = nullptr);

  const QStringList& keys() const { return keys_; }

  // Whether `label` is more than one character as a person reads it: "⌘" or a flag emoji is
  // one, however many code units it takes.
  static bool needsWideCap(const QString& label);

 private:
  QStringList keys_;
};

}  // namespace vm
