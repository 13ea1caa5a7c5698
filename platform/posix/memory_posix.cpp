// Fixed blocks from the C heap, with a test hook that makes the n-th call fail.
#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include <atomic>

#include "platform/platform.h"

namespace platform {
namespace {
// atomic: jobs on several threads take blocks at once
std::atomic<long> failAt{0};
std::atomic<long> calls{0};

// Blocks this large (a whole source file, a dense file's list of pages) are
// aligned to huge pages and marked for them, the whole huge pages they hold:
// filling them costs a fraction of the page faults.
constexpr size_t HUGE_PAGE = size_t(2) << 20;
constexpr size_t HUGE_BLOCK = size_t(2) << 20;
// Blocks from this size up (the tables by object number, the output buffer)
// are made resident in one call instead of by a fault per 4 KiB page, which
// costs several times more; they are all filled soon after.
constexpr size_t POPULATED_BLOCK = size_t(256) << 10;
constexpr uintptr_t SMALL_PAGE = 4096;

// Heaps grow by this much at a time: a thread's heap otherwise grows a page
// at a time, and every such change of the mappings holds up the page faults
// and mappings of all other threads.
constexpr int HEAP_GROWTH = 16 << 20;
#ifdef M_TOP_PAD
const bool heapsGrowInLargeSteps = mallopt(M_TOP_PAD, HEAP_GROWTH) == 1;
#endif

void populate(void* block, size_t size) {
#ifdef MADV_POPULATE_WRITE
  uintptr_t from = (reinterpret_cast<uintptr_t>(block) + SMALL_PAGE - 1) & ~(SMALL_PAGE - 1);
  uintptr_t to = (reinterpret_cast<uintptr_t>(block) + size) & ~(SMALL_PAGE - 1);
  // a kernel without the advice refuses it, and the pages come by faults as before
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)block;
  (void)size;
#endif
}
}  // namespace

void* allocateBlock(size_t size) {
  long call = calls.fetch_add(1) + 1;
  long failing = failAt.load();
  if (failing > 0 && call == failing) return nullptr;
  if (size >= HUGE_BLOCK) {
    void* block = nullptr;
    if (posix_memalign(&block, HUGE_PAGE, size) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(block, size & ~(HUGE_PAGE - 1), MADV_HUGEPAGE);
#endif
    return block;
  }
  void* block = std::malloc(size);
  if (block && size >= POPULATED_BLOCK) populate(block, size);
  return block;
}

void releaseBlock(void* block) { std::free(block); }

void failAllocationAfter(long n) {
  failAt = n;
  calls = 0;
}

long allocationCalls() { return calls; }

}  // namespace platform
