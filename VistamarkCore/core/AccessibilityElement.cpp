/*
 * Answers questions about an application or one of its windows by way of the shared workspace; an
 * element holding no window stands for the application.
 */
#include "core/AccessibilityElement.h"

namespace vm {

std::vector<AccessibilityElement> AccessibilityElement::getWindows() const {
  std::vector<AccessibilityElement> out;
  if (window_) return out;
  for (auto& w : Workspace::shared()->windows(pid_)) out.push_back(AccessibilityElement(pid_, w));
  return out;
}

bool AccessibilityElement::isListableWindow() const {
  // A window without a role is left out, but one without a subrole is kept.
  if (!window_ || !window_->role || *window_->role != QLatin1String("AXWindow")) return false;
  const auto& subrole = window_->subrole;
  return !subrole || (*subrole != QLatin1String("AXFloatingWindow") &&
                      *subrole != QLatin1String("AXSystemFloatingWindow"));
}

bool AccessibilityElement::raise() const {
  return window_ ? Workspace::shared()->raise(*window_) : false;
}

bool AccessibilityElement::setFrontmost() const { return Workspace::shared()->setFrontmost(pid_); }

}  // namespace vm
