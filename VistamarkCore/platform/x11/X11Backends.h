#pragma once
// Makes the real backends the shared instances of the platform interfaces. The executable calls
// it first thing (so do the test programs, whose unit tests then put fakes in their place).
namespace vm {

void installX11Backends();

}  // namespace vm
