// Path helpers of the front end. Paths are UTF-16 texts as the system holds
// them, so that every name the user types, chooses or drops stays whole.
#ifndef ORVANE_FRONTEND_PATH_TEXT_H
#define ORVANE_FRONTEND_PATH_TEXT_H

#include <stddef.h>

// The last backslash of path, or nullptr.
const wchar_t* findLastBackslash(const wchar_t* path);
// True when the last character of path is a backslash.
bool endsWithBackslash(const wchar_t* path);
// True when the last four characters are ".pdf", in any case.
bool hasPdfExtension(const wchar_t* path);
// Decimal number at the start of text: blanks skipped, optional sign, digits
// up to the first other character; no digits give 0; saturates at the int range.
int readDecimal(const char* text);
// out := folder + "\" + name; false (out empty) when it does not fit in size characters.
bool joinPath(wchar_t* out, size_t size, const wchar_t* folder, const wchar_t* name);
// Copies text into out, cut to size - 1 characters without splitting a
// surrogate pair; false when it had to be cut.
bool copyText(wchar_t* out, size_t size, const wchar_t* text);
// The page switch for first and last page (0 = not given), swapped when the
// first is greater: "/p3-7", "/p5-", "/p-9". False and empty when neither is given.
bool formatPageSwitch(char* out, size_t size, int* first, int* last);
// The tool's default output of source: the source without its last four
// characters, cut to 252 characters when it has more than 253, and "-r.pdf".
// False when it does not fit in size, or when the cut reaches the folder.
bool defaultOutputPath(const wchar_t* source, wchar_t* out, size_t size);

#endif
