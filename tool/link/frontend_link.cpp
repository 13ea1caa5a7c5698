#include "tool/link/frontend_link.h"

#include <cstdint>
#include <cstring>

#include "platform/path_text.h"
#include "platform/platform.h"
#include "shared/protocol.h"
#include "tool/link/run_flags.h"

namespace {
char stopPath[kPathBufferSize];
bool stopPathReady = false;

// The last progress and mark sent for the file in hand; a file begins with
// its reading phase.
constexpr int64_t NOTHING_SENT = INT64_MIN;
int64_t lastProgressSent = NOTHING_SENT;
int64_t lastMarkSent = NOTHING_SENT;
bool sentSinceAsked = false;
// a file's own: files of a batch are rotated side by side
thread_local bool stopWasSeen = false;

// True when the value differs from the last one sent of its kind, which it
// then becomes.
bool isNewValue(int64_t* last, int32_t value) {
  if (*last == value) return false;
  *last = value;
  return true;
}
}  // namespace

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
  // nothing written when nothing was sent: files rotated side by side all ask
  if (!sentSinceAsked) return false;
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
  if (platform::breakRequested()) return stopWasSeen = true;
  if (!stopPathReady) return false;
  platform::File file;
  if (!platform::openForReading(stopPath, &file)) return false;
  platform::closeFile(&file);
  // the request counts even when the file can't be deleted
  platform::deleteFile(stopPath);
  return stopWasSeen = true;
}

bool stopFileWatched() { return stopPathReady; }

bool stopSeen() { return stopWasSeen; }

void forgetStopSeen() { stopWasSeen = false; }
