// The tool's texts in English and Japanese (Shift-JIS bytes), the final
// message of a run and the usage text.
#ifndef ORVANE_DRIVER_MESSAGES_H
#define ORVANE_DRIVER_MESSAGES_H

#include <cstddef>

// Print one of the system's texts when the display flag is on.
void printText(const char* text);
// Print a path (bytes of the system's code page) and a line feed when the
// display flag is on.
void printPathLine(const char* path);

// The final-message text of a status code in the current language; any code
// without a text of its own gets that of STATUS_ERROR.
const char* statusText(int status);

// Per-file report texts of the batch driver.
const char* sourceHeadingText();
const char* createdHeadingText();
// The result line of one file: a mark for 6, 8, 9 and 10, else empty.
const char* fileResultText(int status);

// Print the final message, send the final notification, answer status.
int reportStatus(int status);

void printUsage();
// The usage and every further switch and page-list item, with examples (--help).
void printHelp();
// The banner's name and version on a line of their own.
void printVersion();

#endif
