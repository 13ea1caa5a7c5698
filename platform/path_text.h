// Parts of a path text: folder part, name part, stem and extension. Paths are
// byte strings in the system's code page; two-byte characters are stepped over
// whole, so a second byte equal to the separator or "." is never taken for one.
#ifndef ORVANE_PLATFORM_PATH_TEXT_H
#define ORVANE_PLATFORM_PATH_TEXT_H

#include <cstddef>

// Room for the longest path text the driver handles, terminator included.
constexpr size_t kPathBufferSize = 4096;

// The longest path text (without terminator) the platform can open and the
// driver's buffers hold, counted as the platform's limit counts.
size_t longestPath();

// Length of text[0, length) as a path limit counts it: characters (Windows)
// or bytes (POSIX); the form without countsCharacters asks the platform.
size_t pathLimitLength(const char* text, size_t length, bool countsCharacters);
size_t pathLimitLength(const char* text, size_t length);

// Bytes of the longest start of text[0, length) that ends on a character
// boundary and is at most limit long, counted as pathLimitLength counts.
size_t pathLimitPrefix(const char* text, size_t length, size_t limit, bool countsCharacters);
size_t pathLimitPrefix(const char* text, size_t length, size_t limit);

// True when text[0, length) is within the platform's path limit and the
// driver's buffers hold it.
bool fitsPathLimit(const char* text, size_t length);

// True for the platform's separator; Windows also takes "/" as one.
bool isPathSeparator(char c);

// Offset of the name part: one past the last separator (on Windows at least
// past a drive prefix such as "D:"), 0 when there is none.
size_t namePartStart(const char* path);

// Offset of the extension's ".": the last "." after the last separator and not
// at the text's first position; the text's length when there is none.
size_t extensionStart(const char* path);

// Largest character boundary at or before limit within text (length bytes).
size_t characterBoundaryAtOrBefore(const char* text, size_t length, size_t limit);

// current folder + separator (unless it ends in one) + name, into out.
// Answers false when the current folder can't be read or the path does not
// fit the platform's longest path.
bool pathInCurrentFolder(const char* name, char* out, size_t outSize);

#endif
