// The batch loop: the source name's matches, an output path for each, one
// rotation per file, the report lines and the run's status.
#ifndef ORVANE_DRIVER_BATCH_DRIVER_H
#define ORVANE_DRIVER_BATCH_DRIVER_H

#include <cstddef>
#include <cstdint>

#include "tool/driver/argument_list.h"

// The per-file pipeline; rotateFile in the tool, a double in tests.
typedef int (*RotateFunction)(const char* sourcePath, const char* outputPath, const char* tokenText,
                              const int32_t* tokenOffsets, int32_t tokenCount);

// The output path for one source entry (a full path): the default name beside
// the source as typed, "-r.pdf" names in the output folder, or the output
// name's pattern. Answers STATUS_COMPLETED, or STATUS_ERROR when the path
// can't be formed without cutting into its folder or does not fit the platform.
int buildOutputPath(const char* sourceName, const char* entry, const char* outputSlot, char* out, size_t outSize);

// Rotate every match of the tested source name; answers the run's status.
// Everything obtained here is released before it returns.
int runBatch(const ArgumentList& list, const TestedArguments& tested, RotateFunction rotate);

#endif
