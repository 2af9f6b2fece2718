#pragma once

namespace vm {

// Whether the present-and-draw canvases take the mouse.
enum class DrawMode {
  draw,         // clicks select, drag and paint marks
  passThrough,  // clicks reach the application below; the marks stay visible
};

}  // namespace vm
