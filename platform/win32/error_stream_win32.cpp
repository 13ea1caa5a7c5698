// Where failures go on Windows: the one console the report goes to.
#include "platform/platform.h"

namespace platform {

void consoleWriteError(const char* text, size_t length) { consoleWrite(text, length); }

void consoleWritePathError(const char* text, size_t length) { consoleWritePath(text, length); }

// standard output stays the console's: "-" as an output is a POSIX habit
void consoleToErrorStream() {}

}  // namespace platform
