// Byte-string path helpers of the front end. Paths are in the ANSI code page;
// every search for a backslash steps over two-byte characters as a whole, so a
// second byte of value 0x5C is never taken for a backslash.
#ifndef ORVANE_FRONTEND_PATH_TEXT_H
#define ORVANE_FRONTEND_PATH_TEXT_H

#include <stddef.h>

// The last backslash of path, or nullptr.
const char* findLastBackslash(const char* path);
// True when the last character (not byte) of path is a backslash.
bool endsWithBackslash(const char* path);
// True when the last four characters are ".pdf", in any case.
bool hasPdfExtension(const char* path);
// Decimal number at the start of text: blanks skipped, optional sign, digits
// up to the first other character; no digits give 0; saturates at the int range.
int readDecimal(const char* text);
// out := folder + "\" + name; false (out empty) when it does not fit in size.
bool joinPath(char* out, size_t size, const char* folder, const char* name);
// Copies text into out, cut to size - 1 bytes without splitting a two-byte
// character; false when it had to be cut.
bool copyText(char* out, size_t size, const char* text);
// The page switch for first and last page (0 = not given), swapped when the
// first is greater: "/p3-7", "/p5-", "/p-9". False and empty when neither is given.
bool formatPageSwitch(char* out, size_t size, int* first, int* last);

#endif
