#include "annotate/OverlayKeyMap.h"

#include <Qt>

#include <utility>

namespace vm {

namespace {

// Qt key -> action. The comment gives the ANSI virtual key code the key stood for.
constexpr std::pair<int, OverlayKeyAction> kKeys[] = {
    {Qt::Key_Return, OverlayKeyAction::submit},          // 36
    {Qt::Key_Escape, OverlayKeyAction::cancel},          // 53
    {Qt::Key_Backspace, OverlayKeyAction::deleteLast},   // 51
    {Qt::Key_Delete, OverlayKeyAction::deleteLast},      // PC keyboards label this key Delete
    {Qt::Key_M, OverlayKeyAction::toggleMarkup},         // 46
    {Qt::Key_B, OverlayKeyAction::toggleSpotlight},      // 11
    {Qt::Key_O, OverlayKeyAction::toggleOcr},            // 31
    {Qt::Key_I, OverlayKeyAction::toggleImage},          // 34
    {Qt::Key_S, OverlayKeyAction::toggleSend},           // 1
    {Qt::Key_Tab, OverlayKeyAction::nextTarget},         // 48
    {Qt::Key_Backtab, OverlayKeyAction::nextTarget},     // 48 with Shift
    {Qt::Key_D, OverlayKeyAction::nextTarget},           // 2
    {Qt::Key_Right, OverlayKeyAction::nextTarget},       // 124
    {Qt::Key_A, OverlayKeyAction::previousTarget},       // 0
    {Qt::Key_Left, OverlayKeyAction::previousTarget},    // 123
};

}  // namespace

std::optional<OverlayKeyAction> OverlayKeyMap::action(int qtKey) {
  for (const auto& [key, action] : kKeys) {
    if (key == qtKey) return action;
  }
  return std::nullopt;
}

}  // namespace vm
