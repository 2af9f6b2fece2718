#pragma once
// What the person said about an agent's drawing (get_annotation_feedback): whether the review was
// sent, the person's review marks with where they point, the agent's own marks with whether the
// person removed them, and which image layers of the folder show it. Reads nothing itself.
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "present/PresentSessionBundle.h"

namespace vm {

class AnnotationFeedback {
 public:
  AnnotationFeedback() = delete;

  // Images attached to one answer at most.
  static constexpr size_t kMaxImages = 4;

  struct Comment {
    QString id;
    QString kind;
    QString text;
    QString label;
    std::optional<int64_t> displayIndex;
    double x = 0;  // start point normalized to its display, 0...1
    double y = 0;
    bool operator==(const Comment&) const = default;
  };
  struct AgentStroke {
    QString id;
    QString kind;
    QString label;
    bool removed = false;
    bool operator==(const AgentStroke&) const = default;
  };
  struct Result {
    QString status;  // "pending" or "submitted"
    std::vector<Comment> comments;
    std::vector<AgentStroke> agentStrokes;
    bool operator==(const Result&) const = default;
  };

  // "submitted" exactly when the record has a review time; live review marks as comments; every
  // agent mark, removed or not. The person's own ("human") marks are in neither list.
  static Result feedback(const PresentSessionBundle& bundle);
  // Display indices the person worked on (live review marks, removed agent marks), ascending,
  // without repeats.
  static std::vector<int64_t> feedbackDisplayIndices(const PresentSessionBundle& bundle);
  // The layer files to attach, in order: per touched display its review layer, else its baked
  // layer; else the single-display review or baked layer; else every "baked-*.png" by name.
  static std::vector<QString> selectFeedbackImages(const QSet<QString>& available,
                                                   const std::vector<DisplayInfo>& displays,
                                                   const std::vector<int64_t>& indices);
};

}  // namespace vm
