// Fixed blocks from the C heap, with a test hook that makes the n-th call fail.
#include <sys/mman.h>

#include <cstdlib>

#include "platform/platform.h"

namespace platform {
namespace {
long failAt = 0;
long calls = 0;

// Blocks from this size up (a source file, the tables by object number, the
// output buffer) take whole huge pages, marked for them: filling a fresh
// block page by page costs far more in page faults than the bytes of the
// last huge page that it leaves unused.
constexpr size_t HUGE_PAGE = size_t(2) << 20;
constexpr size_t LARGE_BLOCK = size_t(256) << 10;
}  // namespace

void* allocateBlock(size_t size) {
  ++calls;
  if (failAt > 0 && calls == failAt) return nullptr;
  if (size >= LARGE_BLOCK && size <= SIZE_MAX - HUGE_PAGE) {
    const size_t whole = (size + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    void* block = nullptr;
    if (posix_memalign(&block, HUGE_PAGE, whole) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(block, whole, MADV_HUGEPAGE);
#endif
    return block;
  }
  return std::malloc(size);
}

void releaseBlock(void* block) { std::free(block); }

void failAllocationAfter(long n) {
  failAt = n;
  calls = 0;
}

long allocationCalls() { return calls; }

}  // namespace platform
