/*
 * Decides what may happen to a mark purely from its role, its removed flag and whether a review is
 * under way; no state is kept.
 */
#include "present/ReviewRules.h"

namespace vm {

Annotation::Role ReviewRules::roleForNewMark(bool isReviewing) {
  return isReviewing ? Annotation::Role::review : Annotation::Role::human;
}

bool ReviewRules::isVisible(const Annotation& mark, bool isReviewing) {
  if (mark.removed) return false;
  return isReviewing || mark.role != Annotation::Role::review;
}

bool ReviewRules::canDrag(const Annotation& mark, bool isReviewing) {
  // Rests on visibility, so a removed review comment cannot be dragged even while reviewing.
  if (!isVisible(mark, isReviewing)) return false;
  return !isReviewing || mark.role == Annotation::Role::review;
}

ReviewRules::Deletion ReviewRules::deletion(const Annotation& mark, bool isReviewing) {
  return isReviewing && mark.role != Annotation::Role::review ? Deletion::markRemoved
                                                              : Deletion::remove;
}

}  // namespace vm
