// Fixed blocks from the global allocator, with a test hook that makes the
// n-th call fail.
#include <windows.h>

#include <atomic>

#include "platform/platform.h"

namespace platform {
namespace {
// atomic: jobs on several threads take blocks at once
std::atomic<long> failAt{0};
std::atomic<long> calls{0};
}  // namespace

void* allocateBlock(size_t size) {
  long call = calls.fetch_add(1) + 1;
  long failing = failAt.load();
  if (failing > 0 && call == failing) return nullptr;
  return GlobalAlloc(GMEM_FIXED, size);
}

void releaseBlock(void* block) { GlobalFree(block); }

void failAllocationAfter(long n) {
  failAt = n;
  calls = 0;
}

long allocationCalls() { return calls; }

}  // namespace platform
