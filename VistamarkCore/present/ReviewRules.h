#pragma once
// Who may see, pick, move and delete which mark of a present drawing. A drawing carries marks of
// three roles: the person's own ("human"), an agent's ("agent"), and the person's comments on an
// agent's drawing ("review"). The canvas and the controller ask here instead of testing roles.
#include "core/Annotation.h"

namespace vm {

class ReviewRules {
 public:
  ReviewRules() = delete;

  enum class Deletion {
    markRemoved,  // keep the mark with its `removed` flag set (saved with the flag)
    remove,       // take the mark out of the list
  };

  // Role of a mark the person draws: a review comment while reviewing, else their own.
  static Annotation::Role roleForNewMark(bool isReviewing);
  // Drawn, hit by clicks (so selectable) and given selection handles. Removed marks never are;
  // review comments only while reviewing.
  static bool isVisible(const Annotation& mark, bool isReviewing);
  // Moved or reshaped by drags. While reviewing only the review comments are; a selected mark of
  // another role shows its handles but ignores drags (colour and width still apply to it).
  static bool canDrag(const Annotation& mark, bool isReviewing);
  // Deleting while reviewing flags the marks the person did not make there; everything else goes.
  static Deletion deletion(const Annotation& mark, bool isReviewing);
};

}  // namespace vm
