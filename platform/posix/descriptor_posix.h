// A File's handle on the POSIX side: its descriptor plus one, so that a
// handle of nullptr is no file.
#ifndef ORVANE_PLATFORM_POSIX_DESCRIPTOR_POSIX_H
#define ORVANE_PLATFORM_POSIX_DESCRIPTOR_POSIX_H

#include <cstdint>

#include "platform/platform.h"

namespace platform {

inline int descriptor(File file) { return static_cast<int>(reinterpret_cast<intptr_t>(file.handle)) - 1; }
inline void* handleOf(int fd) { return reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1); }

}  // namespace platform

#endif
