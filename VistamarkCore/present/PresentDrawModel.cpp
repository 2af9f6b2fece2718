/*
 * Edits the mark list by linear search on the id and keeps a map of creation times beside it under
 * the same ids. Adding or removing a mark changes both, while an in-place update leaves the map
 * alone. clear() and load() swap the whole drawing, so they alone advance generation_.
 */
#include "present/PresentDrawModel.h"

#include <algorithm>

#include "core/MarkupColors.h"
#include "platform/Clock.h"
#include "present/ReviewRules.h"

namespace vm {

PresentDrawModel::PresentDrawModel()
    : markupColor_(MarkupColors::defaultColor()), now_([] { return Clock::shared()->now(); }) {}

void PresentDrawModel::toggleMode() {
  mode_ = mode_ == DrawMode::draw ? DrawMode::passThrough : DrawMode::draw;
}

void PresentDrawModel::clear() {
  annotations_.clear();
  timestampsMs_.clear();
  selectedAnnotationId_.reset();
  ++generation_;
}

void PresentDrawModel::load(std::vector<Annotation> annotations, TimestampMap timestampsMs) {
  annotations_ = std::move(annotations);
  timestampsMs_ = std::move(timestampsMs);
  selectedAnnotationId_.reset();
  ++generation_;
}

void PresentDrawModel::addAnnotation(const Annotation& annotation) {
  annotations_.push_back(annotation);
  timestampsMs_[annotation.id] = now_().toMSecsSinceEpoch();
  selectedAnnotationId_ = annotation.id;
}

void PresentDrawModel::updateAnnotation(const Annotation& annotation) {
  auto it = std::find_if(annotations_.begin(), annotations_.end(),
                         [&](const Annotation& a) { return a.id == annotation.id; });
  if (it != annotations_.end()) *it = annotation;
}

void PresentDrawModel::removeAnnotation(const QUuid& id) {
  std::erase_if(annotations_, [&](const Annotation& a) { return a.id == id; });
  timestampsMs_.erase(id);
  if (selectedAnnotationId_ == id) selectedAnnotationId_.reset();
}

bool PresentDrawModel::deleteAnnotation(const QUuid& id) {
  auto it = std::find_if(annotations_.begin(), annotations_.end(),
                         [&](const Annotation& a) { return a.id == id; });
  if (it == annotations_.end()) return false;
  if (ReviewRules::deletion(*it, isReviewing_) == ReviewRules::Deletion::markRemoved) {
    // A flagged mark keeps its place in the list and its timestamp, so copies taken from
    // annotations() still carry it.
    it->removed = true;
    selectedAnnotationId_.reset();
  } else {
    removeAnnotation(id);
  }
  return true;
}

}  // namespace vm
