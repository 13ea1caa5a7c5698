// Where failures go on Windows, and the standard streams that are no files there.
#include "platform/platform.h"

namespace platform {

void consoleWriteError(const char* text, size_t length) { consoleWrite(text, length); }

void consoleWritePathError(const char* text, size_t length) { consoleWritePath(text, length); }

// standard output stays the console's: "-" as an output is a POSIX habit
void consoleToErrorStream() {}

bool standardStreamsAsFiles() { return false; }
bool makePrivateFolder(char*, size_t) { return false; }
bool removeEmptyFolder(const char*) { return false; }
bool copyStandardInputTo(const char*) { return false; }
bool copyToStandardOutput(const char*) { return false; }

}  // namespace platform
