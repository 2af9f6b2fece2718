#pragma once
// The branches of a tree drawn in box-drawing signs before a line's words ("├── src",
// "│   └── main.c", a service's "└─612"), as `tree`, `lsblk` and package managers print them.
#include "screentext/ScreenPixels.h"
#include "screentext/TextLine.h"

#include <QString>

#include <vector>

namespace vm::screentext {

// The box-drawing sign whose strokes leave its cell's middle up, down, left and right as `arms`
// says (`Arm` flags); null for none of the eleven single-line signs.
enum Arm : int { ArmUp = 1, ArmDown = 2, ArmLeft = 4, ArmRight = 8 };
QChar boxSign(int arms);

// `lines` (in any order) with each line whose letters stand in rows one under the other, joined
// by the strokes of their branches (a "├──" drawn down into the "└──" under it, too tall for a
// letter), cut into those rows, when one of them has its branch before its words (a row at the
// picture's edge may show too little of its own); a row's letters found as a line of their own
// beside it join it again.
std::vector<TextLine> withBranchRowsApart(const Pixels& px, std::vector<TextLine> lines);

// Takes the drawn branch before the words of each of `lines` into the line's `branch`: strokes
// that run to the edges of a fixed-pitch font's cells, a flat one through the middle of its row
// and upright ones from it to the row's top or bottom (the tree's trunk, joining the rows above
// and below). A recognizer reads such signs as letters ("├──" as "fF" or "}-", "└──" as "L—"),
// and a trunk taller than any letter is left out as a window's edge; the line's reading starts
// with the signs its pixels show instead. Lines that only hold a part of a branch go.
void takeDrawnBranches(const Pixels& px, std::vector<TextLine>& lines);

}  // namespace vm::screentext
