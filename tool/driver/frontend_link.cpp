#include "tool/driver/frontend_link.h"

#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "shared/protocol.h"
#include "tool/driver/argument_list.h"
#include "tool/driver/path_text.h"
#include "tool/driver/run_flags.h"
#include "tool/driver/window_option.h"

namespace {
char stopPath[kPathBufferSize];
bool stopPathReady = false;

// The last progress and mark sent for the file in hand; a file begins with
// its reading phase.
constexpr int64_t NOTHING_SENT = INT64_MIN;
int64_t lastProgressSent = NOTHING_SENT;
int64_t lastMarkSent = NOTHING_SENT;
bool sentSinceAsked = false;

// True when the value differs from the last one sent of its kind, which it
// then becomes.
bool isNewValue(int64_t* last, int32_t value) {
  if (*last == value) return false;
  *last = value;
  return true;
}
}  // namespace

// A PDF name is a source even when it begins with "/w": on POSIX that is an
// absolute path such as /work/a.pdf, and the front end never names one so.
bool isWindowOption(const char* argument) {
  return argument[0] == '/' && argument[1] == 'w' && !isPdfName(argument);
}

int64_t windowHandleOf(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  // handles travel as the decimal text of their 32-bit value
  uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + static_cast<uint32_t>(*text - '0');
  if (negative) value = 0u - value;
  return static_cast<int64_t>(static_cast<int32_t>(value));
}

bool pathInCurrentFolder(const char* name, char* out, size_t outSize) {
  long folderLength = platform::currentFolder(out, outSize);
  if (folderLength < 0) return false;
  size_t length = static_cast<size_t>(folderLength);
  // the separator is added unless the folder text already ends in one
  bool endsInSeparator = length > 0 && isPathSeparator(out[length - 1]) &&
                         characterBoundaryAtOrBefore(out, length, length - 1) == length - 1;
  size_t nameLength = std::strlen(name);
  size_t total = length + (endsInSeparator ? 0 : 1) + nameLength;
  if (total + 1 > outSize) return false;
  if (!endsInSeparator) out[length++] = platform::pathSeparator();
  std::memcpy(out + length, name, nameLength + 1);
  return fitsPathLimit(out, total);
}

void notifyFrontEnd(int id, int32_t value) {
  if (frontEndWindow == 0) return;
  // every send waits for the front end, which draws only what changed: a
  // progress or mark value sent again for the same file would show nothing
  if (id == NOTIFY_PHASE && value == PHASE_READING) {
    lastProgressSent = lastMarkSent = NOTHING_SENT;
  } else if (id == NOTIFY_PROGRESS) {
    if (!isNewValue(&lastProgressSent, value)) return;
  } else if (id == NOTIFY_MARK) {
    if (!isNewValue(&lastMarkSent, value)) return;
  }
  platform::sendNotification(frontEndWindow, id, value);
  sentSinceAsked = true;
}

bool notifiedSinceAsked() {
  bool sent = sentSinceAsked;
  sentSinceAsked = false;
  return sent;
}

bool prepareStopPath() {
  stopPathReady = pathInCurrentFolder(STOP_FILE_NAME, stopPath, sizeof stopPath);
  return stopPathReady;
}

bool prepareStopRequests(bool frontEndRun) {
  platform::watchBreakSignals();
  // a console run leaves the user's own file called "stop" alone
  stopPathReady = false;
  if (!frontEndRun) return true;
  if (!prepareStopPath()) return false;
  stopRequested();  // a stop file left from an earlier run must not stop this one
  return true;
}

bool stopRequested() {
  if (platform::breakRequested()) return true;
  if (!stopPathReady) return false;
  platform::File file;
  if (!platform::openForReading(stopPath, &file)) return false;
  platform::closeFile(&file);
  // the request counts even when the file can't be deleted
  platform::deleteFile(stopPath);
  return true;
}
