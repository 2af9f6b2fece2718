#pragma once
// What a direct send achieved.
namespace vm {

struct SendOutcome {
  bool activated = false;  // the target ran, came to the front and kept the focus for every paste
  int sentCount = 0;       // images pasted: all of them when activated, else 0
  int total = 0;           // images that were to be sent

  friend bool operator==(const SendOutcome&, const SendOutcome&) = default;
};

}  // namespace vm
