// The pages of a mapped file made present by threads of their own while the
// caller goes on reading (what it reads first it faults in itself): one
// thread alone spends most of its time in the system's page tables. They are
// waited for before the mapping goes or is made writable.
#ifndef ORVANE_PLATFORM_PAGE_POPULATION_H
#define ORVANE_PLATFORM_PAGE_POPULATION_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/block.h"
#include "platform/platform.h"

namespace platform {

constexpr int POPULATE_THREADS = 4;

struct PagePopulation {
  const uint8_t* base = nullptr;
  size_t length = 0;
  size_t pageSize = 4096;
  // set by the mapping's fault handler when the file was cut short: past the
  // cut each page would cost a fault for nothing, so the threads stop
  const std::atomic<int>* cut = nullptr;
  // when set, one mark a block of markedBlock bytes: only the marked blocks are brought in
  Block marks;
  size_t markedBlock = 0;
  std::atomic<size_t> nextPiece{0};
  Thread threads[POPULATE_THREADS];
  int count = 0;
};

void startPopulating(PagePopulation* population, const void* base, size_t length, size_t pageSize,
                     const std::atomic<int>* cut);
// The same for the marked blocks alone: marks (one byte a block of
// blockSize bytes, a multiple of pageSize) are copied; false without memory for them.
bool startPopulatingMarked(PagePopulation* population, const void* base, size_t length, size_t pageSize,
                           const std::atomic<int>* cut, const uint8_t* marks, size_t blockSize);
void stopPopulating(PagePopulation* population);
// The same without waiting for the pieces not yet begun.
void cancelPopulating(PagePopulation* population);

}  // namespace platform

#endif
