// The stop poll inside the per-page and per-object loops.
#ifndef ORVANE_LINK_STOP_POLL_H
#define ORVANE_LINK_STOP_POLL_H

#include <cstdint>

#include "tool/link/frontend_link.h"
#include "tool/link/run_flags.h"

// Steps between two polls when no front end is watching: a poll opens a
// file, which would cost more than the step itself on a large document.
constexpr int64_t STOP_POLL_INTERVAL = 256;

// Poll before step (first..last): at the first, the last and every
// STOP_POLL_INTERVAL-th step, and after every notification the front end was
// sent, so that a Cancel pressed while it shows a change is seen at once.
// A poll at every step would cost more under Wine than the rest of the run.
inline bool stopRequestedAt(int64_t step, int64_t first, int64_t last) {
  const bool notified = notifiedSinceAsked();
  if (!notified && step != first && step != last && (step - first) % STOP_POLL_INTERVAL != 0) return false;
  return stopRequested();
}

// Steps of a reading loop (table entries, page-tree kids, objects of a
// rebuild) between two polls: a few milliseconds of work, so that a stop is
// seen at once while a stop file's poll costs nothing beside it.
constexpr int64_t STOP_POLL_READING_INTERVAL = 65536;

// Poll at every STOP_POLL_READING_INTERVAL-th step of a reading loop; the
// caller ends its loop with a code of its own, and stopSeen tells the
// pipeline why.
inline bool stopRequestedWhileReading(int64_t step) {
  return step % STOP_POLL_READING_INTERVAL == 0 && stopRequested();
}

#endif
