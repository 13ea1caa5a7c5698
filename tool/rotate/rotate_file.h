#ifndef ORVANE_ROTATE_ROTATE_FILE_H
#define ORVANE_ROTATE_ROTATE_FILE_H

#include <cstdint>

// Rotate one source file into outputPath under the page-list and angle
// switches among the run's tokens. Answers 0, 6, 8, 9, 10 or 100. With "/l"
// among them it prints the page report instead, writes nothing (outputPath
// may be null) and answers what reading the file gave.
int rotateFile(const char* sourcePath, const char* outputPath, const char* tokenText, const int32_t* tokenOffsets,
               int32_t tokenCount);

#endif
