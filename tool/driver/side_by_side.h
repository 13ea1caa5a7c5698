// The files of a batch rotated on several threads at once, with what the
// user sees kept as when they are rotated one at a time: each file's console
// text is held and printed in the batch's order, outputs go in place in that
// order (tool/link/output_turn.h), and the results are taken in that order.
#ifndef ORVANE_DRIVER_SIDE_BY_SIDE_H
#define ORVANE_DRIVER_SIDE_BY_SIDE_H

#include <cstddef>
#include <cstdint>

struct SideBySideJobs {
  size_t count = 0;
  // job k on a worker thread: its status
  int (*run)(void* context, size_t k) = nullptr;
  // the bytes job k reads, for the memory of the jobs in flight
  int64_t (*weight)(void* context, size_t k) = nullptr;
  // on the calling thread, in k order, after job k's text is printed
  void (*finish)(void* context, size_t k, int status) = nullptr;
  void* context = nullptr;
  // a job that ends with this status stops the batch: no later job's output
  // goes in place, nor is its text printed or its result taken
  int stopStatus = -1;
  // for job k that kept its output's placing (keepOutputForTurn), on the
  // calling thread after the placing's turn, its text held as the job's: its
  // status from the placing's result (1 went, 0 failed, OUTPUT_TURN_REFUSED)
  int (*settle)(void* context, size_t k, int placed) = nullptr;
  // the work job k is expected to take, in any measure: the few jobs that
  // would hold up the end of the batch begin first (still placed and shown in
  // k order)
  int64_t (*work)(void* context, size_t k) = nullptr;
};

// Jobs rotated at once on up to this many workers (more are in flight while
// their kept outputs wait for their turn).
int sideBySideWorkers(size_t count);

// Before any thread starts: room for the files that count jobs side by side
// may hold open at once.
void makeRoomForSideBySide(size_t count);

// Run the jobs; false, with no job run, when no worker could be started or
// no memory had for the held texts (the caller then runs them one at a time).
bool runSideBySide(const SideBySideJobs& jobs);

#endif
