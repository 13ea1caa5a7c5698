// Output names with wildcards: each "*" and "?" of the output name's stem and
// extension takes the source's characters at the same positions.
#ifndef ORVANE_DRIVER_NAME_PATTERN_H
#define ORVANE_DRIVER_NAME_PATTERN_H

#include <cstddef>

// Rewrite name (a copy of the output name, NUL-terminated, in a buffer of
// nameSize bytes) into the output path for sourcePath. Answers the new length,
// or -1 when the result does not fit in nameSize bytes (name is then left
// unchanged).
long applyNamePattern(const char* sourcePath, char* name, size_t nameSize);

#endif
