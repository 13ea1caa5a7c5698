// Fixed blocks from the global allocator, with a test hook that makes the
// n-th call fail.
#include <windows.h>

#include "platform/platform.h"

namespace platform {
namespace {
long failAt = 0;
long calls = 0;
}  // namespace

void* allocateBlock(size_t size) {
  ++calls;
  if (failAt > 0 && calls == failAt) return nullptr;
  return GlobalAlloc(GMEM_FIXED, size);
}

void releaseBlock(void* block) { GlobalFree(block); }

void failAllocationAfter(long n) {
  failAt = n;
  calls = 0;
}

long allocationCalls() { return calls; }

}  // namespace platform
