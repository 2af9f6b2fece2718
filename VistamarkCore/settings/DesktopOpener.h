#pragma once
// Hands a folder or a link (a mailto: address) to the desktop's opener, xdg-open, detached from
// us, and says whether an application took it. Settings (the data folder, the support mail) and
// History ("Open in File Manager") open things this one way, and each shows when it failed.
#include <QObject>
#include <QString>

#include <functional>

namespace vm {

namespace DesktopOpener {

// Calls `done(opened)` on the thread of `context` once xdg-open has ended (never when `context`
// is gone by then): true when it exited 0, false when it is missing, could not be started or
// found no application for `target`.
void open(const QString& target, QObject* context, std::function<void(bool opened)> done);

}  // namespace DesktopOpener

}  // namespace vm
