// The stop poll inside the per-page and per-object loops.
#ifndef ORVANE_ROTATE_STOP_POLL_H
#define ORVANE_ROTATE_STOP_POLL_H

#include <cstdint>

#include "tool/driver/frontend_link.h"
#include "tool/driver/run_flags.h"

// Steps between two polls when no front end is watching: a poll opens a
// file, which would cost more than the step itself on a large document.
constexpr int64_t STOP_POLL_INTERVAL = 256;

// Poll before step (first..last): at every step for a front end, which is
// sent a notification per step anyway and must see Cancel at once;
// otherwise at the first, the last and every STOP_POLL_INTERVAL-th step.
inline bool stopRequestedAt(int64_t step, int64_t first, int64_t last) {
  if (frontEndWindow == 0 && step != first && step != last && (step - first) % STOP_POLL_INTERVAL != 0) return false;
  return stopRequested();
}

#endif
