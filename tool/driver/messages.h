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
// The result line of one file: a mark for 6, 8, 9, 10 and 11, else empty.
const char* fileResultText(int status);
// The line of a FileNote (with its line feed), empty for none.
const char* fileNoteText(int note);

// Print the final message, send the final notification, answer status.
int reportStatus(int status);

void printUsage();
// The usage and every further switch and page-list item, with examples (--help).
void printHelp();
// The banner's name and version on a line of their own.
void printVersion();

// Why something failed or is doubtful: the texts of the line printed after a
// failure's text (or a warning), "subject: reason".
enum Reason {
  REASON_NONE,
  REASON_NO_SUCH_FILE,
  REASON_PERMISSION_DENIED,
  REASON_NOT_REGULAR_FILE,
  REASON_NOT_PDF,
  REASON_UNREADABLE_STRUCTURE,
  REASON_ENCRYPTED,
  REASON_CUT_SHORT,
  REASON_NO_MEMORY,
  REASON_PATH_TOO_LONG,
  REASON_NO_SUCH_FOLDER,
  REASON_READ_ONLY,
  REASON_LINK_TO_NO_FILE,
  REASON_NOT_FILE_PLACE,
  REASON_OTHER_SOURCE,
  REASON_PATTERN_GIVES_SOURCE,
  REASON_SAME_OUTPUT,
  REASON_WRITE_FAILED,
  REASON_NO_ANGLE,
  REASON_NO_SOURCE_NAMED,
  REASON_BAD_PAGE_LIST,
  REASON_UNKNOWN_OPTION,
  REASON_BAD_SWITCH,
  REASON_SECOND_OUTPUT,
  REASON_THIRD_PDF,
  REASON_EXISTING_NOT_OUTPUT,
  REASON_TOO_LONG,
  REASON_STDIN_NEEDS_OUTPUT,
  REASON_ACCEPTED_ANGLES,
  REASON_CHOOSES_NO_PAGE,
  REASON_REVERSED_RANGE,
  REASON_PAGE_ZERO,
};

// The reason line of the run's failure with status, printed by reportStatus
// after the final message when the run ends with that status; the first one
// noted stays until then. subject is copied.
void noteRunReason(int status, const char* subject, Reason reason);
// The reason line of one file's failure, printed at once after its result line.
void printReasonLine(const char* subject, Reason reason);
// "Warning: subject: reason" on a line; the status is not changed.
void printWarningLine(const char* subject, Reason reason);
// A failure's result mark of one file and its line end (6, 8, 9, 10), with
// the errors; an empty line for any other status.
void printFileResult(int status);

#endif
