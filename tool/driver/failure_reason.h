// Why one file failed, told after its result line: the file it concerns and
// the reason, asked of the system where it has one.
#ifndef ORVANE_DRIVER_FAILURE_REASON_H
#define ORVANE_DRIVER_FAILURE_REASON_H

#include "tool/driver/messages.h"

// The reason of a file's status (6, 8, 9 or 10) for its source and its output
// path (null when it writes none); *subject becomes the one of the two
// the reason is about.
Reason reasonOfFileFailure(int status, const char* sourcePath, const char* outputPath, const char** subject);

#endif
