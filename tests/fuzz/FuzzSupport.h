#pragma once
// What every fuzz target shares: a private home (nothing of the developer's is read or written),
// an offscreen Qt application, and the input as the text types the parsers take.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace glimmerpad_fuzz {

// Once per process: HOME and the XDG folders in a fresh temporary folder, Qt offscreen.
void prepareEnvironment();

inline std::string_view bytesOf(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}
inline QString textOf(const uint8_t* data, size_t size) {
  return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

}  // namespace glimmerpad_fuzz
