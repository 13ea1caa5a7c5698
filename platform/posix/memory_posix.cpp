// Fixed blocks from the C heap, with a test hook that makes the n-th call fail.
#include <cstdlib>

#include "platform/platform.h"

namespace platform {
namespace {
long failAt = 0;
long calls = 0;
}  // namespace

void* allocateBlock(size_t size) {
  ++calls;
  if (failAt > 0 && calls == failAt) return nullptr;
  return std::malloc(size);
}

void releaseBlock(void* block) { std::free(block); }

void failAllocationAfter(long n) {
  failAt = n;
  calls = 0;
}

long allocationCalls() { return calls; }

}  // namespace platform
