#pragma once
// Whether the X server named by $DISPLAY lets us connect right now. The `--mcp` process asks
// before it starts Qt, whose platform cannot change afterwards: with an answer it runs on the
// display (its windows can show there), without one it stays offscreen.
namespace vm {

// Connects to $DISPLAY and disconnects again; false when DISPLAY is unset or empty, or when the
// connection fails (no server, refused authorisation).
bool x11DisplayAnswers();

}  // namespace vm
