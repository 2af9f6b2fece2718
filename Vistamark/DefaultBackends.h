#pragma once
// The backends this build runs on: X11 for the window system, Qt's clipboard, Tesseract for OCR,
// QtKeychain (the Secret Service) for secrets.
// The executable installs them first thing, and so do the test and benchmark programs (whose unit
// tests then put fakes in their place). Each instance is built on first use.
namespace vm {

void installDefaultBackends();

}  // namespace vm
