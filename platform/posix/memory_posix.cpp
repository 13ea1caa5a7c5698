// Fixed blocks from the C heap, with a test hook that makes the n-th call fail.
#include <sys/mman.h>

#include <cstdlib>

#include "platform/platform.h"

namespace platform {
namespace {
long failAt = 0;
long calls = 0;

// Blocks this large (a whole source file) are aligned to huge pages and
// marked for them: filling them costs a fraction of the page faults.
constexpr size_t HUGE_PAGE = size_t(2) << 20;
constexpr size_t LARGE_BLOCK = size_t(8) << 20;
}  // namespace

void* allocateBlock(size_t size) {
  ++calls;
  if (failAt > 0 && calls == failAt) return nullptr;
  if (size >= LARGE_BLOCK) {
    void* block = nullptr;
    if (posix_memalign(&block, HUGE_PAGE, size) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(block, size & ~(HUGE_PAGE - 1), MADV_HUGEPAGE);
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
