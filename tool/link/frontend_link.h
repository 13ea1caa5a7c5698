// The tool's side of the protocol with the front end: notifications and the
// stop file.
#ifndef ORVANE_LINK_FRONTEND_LINK_H
#define ORVANE_LINK_FRONTEND_LINK_H

#include <cstdint>

// Send a notification to the front end's window, when there is one. A
// progress or mark value equal to the last one of its kind sent for the
// current file (which begins at its reading phase) is not sent again.
void notifyFrontEnd(int id, int32_t value);
// True when a notification was sent since the last call.
bool notifiedSinceAsked();

// Form the stop file's path from the current folder; false when too long.
bool prepareStopPath();
// Get ready for the run's stop requests: a break (Ctrl+C, SIGTERM, SIGHUP)
// in every run, the stop file only in a front-end run, where one left from
// an earlier run is deleted without effect. False when the stop path is too long.
bool prepareStopRequests(bool frontEndRun);
// True when a break arrived, or when the stop file exists (it is deleted, so
// the request is consumed).
bool stopRequested();
// True when stopRequested looks for the stop file (a front-end run).
bool stopFileWatched();
// True when stopRequested answered true since forgetStopSeen: a loop deep in
// the reading that stopped on a request tells the pipeline so.
bool stopSeen();
void forgetStopSeen();

#endif
