/*
 * Turns a stored drawing session into an answer about its review. feedback() sorts the strokes by
 * role into comments and agent marks, feedbackDisplayIndices() reduces the same strokes to the
 * displays they touch, and selectFeedbackImages() maps such indices to layer file names. All three
 * depend on their arguments alone: the caller passes the set of available names, and no folder is
 * read here.
 */
#include "agent/AnnotationFeedback.h"

#include <algorithm>

#include "present/PresentSessionFiles.h"

namespace vm {

AnnotationFeedback::Result AnnotationFeedback::feedback(const PresentSessionBundle& bundle) {
  Result result;
  result.status = bundle.meta.reviewedAtMs ? QStringLiteral("submitted") : QStringLiteral("pending");
  for (const StrokeRecord& stroke : bundle.strokes) {
    // A removed review stroke falls through to the next test and matches nothing there, so it is
    // dropped, whereas a removed agent stroke is kept with its flag.
    if (stroke.role == QLatin1String("review") && !stroke.removed) {
      result.comments.push_back({stroke.id, stroke.kind, stroke.text, stroke.label, stroke.displayIndex,
                                 stroke.startNorm.x(), stroke.startNorm.y()});
    } else if (stroke.role == QLatin1String("agent")) {
      result.agentStrokes.push_back({stroke.id, stroke.kind, stroke.label, stroke.removed});
    }
  }
  return result;
}

std::vector<int64_t> AnnotationFeedback::feedbackDisplayIndices(const PresentSessionBundle& bundle) {
  std::vector<int64_t> indices;
  for (const StrokeRecord& stroke : bundle.strokes) {
    const bool touched = (stroke.role == QLatin1String("review") && !stroke.removed) ||
                         (stroke.role == QLatin1String("agent") && stroke.removed);
    if (touched && stroke.displayIndex) indices.push_back(*stroke.displayIndex);
  }
  // unique() drops only neighbouring repeats, so the sort has to come first: 2, 0, 2 becomes 0, 2,
  // 2 and then 0, 2.
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  return indices;
}

std::vector<QString> AnnotationFeedback::selectFeedbackImages(const QSet<QString>& available,
                                                              const std::vector<DisplayInfo>& displays,
                                                              const std::vector<int64_t>& indices) {
  std::vector<QString> names;
  for (int64_t index : indices) {
    auto display = std::find_if(displays.begin(), displays.end(),
                                [index](const DisplayInfo& d) { return d.index == index; });
    if (display == displays.end()) continue;
    const QString review = PresentSessionFiles::reviewLayer(display->displayId);
    const QString baked = PresentSessionFiles::baked(display->displayId);
    if (available.contains(review)) {
      names.push_back(review);
    } else if (available.contains(baked)) {
      names.push_back(baked);
    }
  }
  // The fallbacks apply only when no touched display yielded a file; one match is enough to leave
  // them out.
  if (!names.empty()) return names;
  for (const QString& single : {PresentSessionFiles::reviewLayer(std::nullopt), PresentSessionFiles::baked(std::nullopt)}) {
    if (available.contains(single)) return {single};
  }
  for (const QString& name : available) {
    if (name.startsWith(QLatin1String("baked-")) && name.endsWith(QLatin1String(".png"))) names.push_back(name);
  }
  // A QSet has no fixed iteration order, so sorting makes the result repeatable. Names compare as
  // text, which puts baked-10.png before baked-2.png.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vm
