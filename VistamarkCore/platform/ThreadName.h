#pragma once
// Names the calling thread, as debuggers, `top -H` and sanitizer reports show it. Linux keeps
// the first 15 characters.
#include <pthread.h>

#include <string>

namespace vm {

inline void nameThisThread(const std::string& name) {
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace vm
