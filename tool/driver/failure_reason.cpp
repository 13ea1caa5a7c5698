/*
 * Turns a file's failure status into a reason the user can act on. For a read or write failure the
 * system is asked about the path again, after the event, so the answer describes the path as it is
 * now; for a status without a case of its own, the source's first bytes are searched for a PDF
 * header.
 */
#include "tool/driver/failure_reason.h"

#include <cstring>

#include "platform/platform.h"
#include "shared/protocol.h"

namespace {

// How far into a file its header may stand, junk before it being repairable.
constexpr int64_t kHeaderSearch = 1024;

// Answers true when the file can't be opened or read, so that "not a PDF" is said only of bytes
// that were seen.
bool hasPdfHeader(const char* path) {
  platform::File file;
  if (!platform::openForReading(path, &file)) return true;
  char bytes[kHeaderSearch + 1];
  int64_t n = platform::readBytes(file, bytes, kHeaderSearch);
  platform::closeFile(&file);
  if (n < 0) return true;
  // The header must lie whole within the bytes read: with 1024 of them, the last start tried is
  // 1019.
  for (int64_t i = 0; i + 5 <= n; ++i)
    if (std::memcmp(bytes + i, "%PDF-", 5) == 0) return true;
  return false;
}

Reason readingReason(const char* path) {
  switch (platform::pathProblem(path, false)) {
    case platform::PATH_MISSING:
      return REASON_NO_SUCH_FILE;
    case platform::PATH_DENIED:
      return REASON_PERMISSION_DENIED;
    case platform::PATH_NOT_REGULAR:
      return REASON_NOT_REGULAR_FILE;
    default:
      // it opens now: it changed while it was read
      return REASON_CUT_SHORT;
  }
}

Reason writingReason(const char* path) {
  switch (platform::pathProblem(path, true)) {
    case platform::PATH_DENIED:
      return REASON_PERMISSION_DENIED;
    case platform::PATH_NOT_REGULAR:
      return REASON_NOT_FILE_PLACE;
    case platform::PATH_FOLDER_MISSING:
      return REASON_NO_SUCH_FOLDER;
    case platform::PATH_READ_ONLY:
      return REASON_READ_ONLY;
    case platform::PATH_LINK_TO_NO_FILE:
      return REASON_LINK_TO_NO_FILE;
    default:
      return REASON_WRITE_FAILED;
  }
}

}  // namespace

Reason reasonOfFileFailure(int status, const char* sourcePath, const char* outputPath, const char** subject) {
  *subject = sourcePath;
  switch (status) {
    case STATUS_ENCRYPTED:
      return REASON_ENCRYPTED;
    case STATUS_CANT_READ:
      return readingReason(sourcePath);
    case STATUS_CANT_WRITE:
      // Without an output path there is nothing to ask about, and the subject stays the source.
      if (!outputPath) return REASON_WRITE_FAILED;
      *subject = outputPath;
      return writingReason(outputPath);
    default:
      return hasPdfHeader(sourcePath) ? REASON_UNREADABLE_STRUCTURE : REASON_NOT_PDF;
  }
}
