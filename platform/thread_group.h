// What a thread hands down to the threads it starts: the sign that a file it
// maps was cut short, so that the threads of one file share it and files
// rotated side by side each keep their own.
#ifndef ORVANE_PLATFORM_THREAD_GROUP_H
#define ORVANE_PLATFORM_THREAD_GROUP_H

#include <atomic>
#include <cstddef>

#include "platform/platform.h"

namespace platform {

// The calling thread's sign: the process's own one unless the thread or its
// starter took one of its own (separateMappingSign).
std::atomic<int>* mappingSign();
// What startThread gives the new thread before it runs.
void adoptMappingSign(std::atomic<int>* sign);

// Console output of the calling thread, when it is handed to a sink instead:
// true when the sink took the text.
bool consoleTakenBySink(const char* text, size_t length, ConsoleKind kind);
// A flush of a thread whose output goes to a sink: true, nothing to flush.
bool consoleHasSink();

}  // namespace platform

#endif
