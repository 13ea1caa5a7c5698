#include "platform/page_population.h"

#include <cstring>

namespace platform {
namespace {

constexpr size_t POPULATE_PIECE = size_t(8) << 20;

// Each thread takes the next piece not yet taken and reads a byte of each of
// its pages: a fault holds only the mapping's own lock, where advice to
// populate holds the whole address space's and stalls every other thread
// that maps memory or starts a thread.
void populatePieces(void* context) {
  PagePopulation* range = static_cast<PagePopulation*>(context);
  for (;;) {
    size_t from = range->nextPiece.fetch_add(1) * POPULATE_PIECE;
    if (from >= range->length) return;
    size_t length = range->length - from < POPULATE_PIECE ? range->length - from : POPULATE_PIECE;
    const volatile uint8_t* p = range->base + from;
    for (size_t k = 0; k < length && !range->cut->load(std::memory_order_relaxed); k += range->pageSize) {
      if (range->markedBlock && !range->marks.data()[(from + k) / range->markedBlock]) {
        k += range->markedBlock - (from + k) % range->markedBlock - range->pageSize;
        continue;
      }
      (void)p[k];
    }
    if (range->cut->load(std::memory_order_relaxed)) return;
  }
}

void launchThreads(PagePopulation* population, const void* base, size_t length, size_t pageSize,
                   const std::atomic<int>* cut) {
  population->base = static_cast<const uint8_t*>(base);
  population->length = length;
  population->pageSize = pageSize;
  population->cut = cut;
  population->nextPiece.store(0);
  population->count = 0;
  // no more threads than pieces: a thread that finds nothing to take costs its start alone
  const size_t pieces = (length + POPULATE_PIECE - 1) / POPULATE_PIECE;
  for (int t = 0; t < POPULATE_THREADS && size_t(t) < pieces; ++t) {
    if (!startThread(&population->threads[t], populatePieces, population)) break;
    ++population->count;
  }
}

}  // namespace

bool startPopulatingMarked(PagePopulation* population, const void* base, size_t length, size_t pageSize,
                           const std::atomic<int>* cut, const uint8_t* marks, size_t blockSize) {
  stopPopulating(population);
  const size_t blocks = (length + blockSize - 1) / blockSize;
  if (!population->marks.allocate(blocks)) return false;
  std::memcpy(population->marks.data(), marks, blocks);
  population->markedBlock = blockSize;
  launchThreads(population, base, length, pageSize, cut);
  return true;
}

void startPopulating(PagePopulation* population, const void* base, size_t length, size_t pageSize,
                     const std::atomic<int>* cut) {
  population->markedBlock = 0;
  launchThreads(population, base, length, pageSize, cut);
}

void cancelPopulating(PagePopulation* population) {
  // the pieces not yet begun are left: a mapping about to go needs none of them
  population->nextPiece.store(population->length / POPULATE_PIECE + 1);
  stopPopulating(population);
}

void stopPopulating(PagePopulation* population) {
  for (int t = 0; t < population->count; ++t) joinThread(&population->threads[t]);
  population->count = 0;
}

}  // namespace platform
