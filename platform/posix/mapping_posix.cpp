// Source files mapped into memory instead of read: no copy, no zeroed pages.
// A mapped file that another program cuts short would kill the process with
// SIGBUS at the first read past its new end; the handler puts a zero page in
// place of the lost one and notes it, and the run refuses the file.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/page_population.h"
#include "platform/platform.h"
#include "platform/posix/descriptor_posix.h"
#include "platform/posix/pages_posix.h"
#include "platform/thread_group.h"

namespace platform {
namespace {

// room for the files of a batch rotated side by side
constexpr int MAX_MAPPINGS = 64;
struct Mapping {
  std::atomic<uintptr_t> begin{0};
  uintptr_t end = 0;
  // the mapping thread's sign, set by the handler on whichever thread met
  // the cut, read by that file's own threads
  std::atomic<int>* cut = nullptr;
};

// The pages given back behind the caller's reading, on a thread of their own.
struct Release {
  std::atomic<size_t> wanted{0};  // bytes from the beginning asked for
  size_t done = 0;
  std::atomic<bool> ending{false};
  size_t writableFrom = SIZE_MAX;  // pages from here on hold what the tool wrote: never given back
  bool running = false;
  Semaphore more;
  Thread thread;
  uintptr_t base = 0;
};

Mapping mappings[MAX_MAPPINGS];
Release releases[MAX_MAPPINGS];
PagePopulation populating[MAX_MAPPINGS];
static_assert(std::atomic<int>::is_always_lock_free, "the handler may set it");
static_assert(std::atomic<uintptr_t>::is_always_lock_free, "the handler reads it");
// taken while a slot is claimed or given back, never by the handler
std::atomic_flag slotsLock = ATOMIC_FLAG_INIT;
std::atomic<bool> handlerInstalled{false};
uintptr_t pageSize = 4096;
struct sigaction previousAction;

void onBusError(int signal, siginfo_t* info, void* context) {
  uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
  for (const Mapping& m : mappings) {
    uintptr_t begin = m.begin.load();
    if (begin != 0 && begin <= address && address < m.end) {
      uintptr_t page = address & ~(pageSize - 1);
      void* zero = mmap(reinterpret_cast<void*>(page), static_cast<size_t>(pageSize), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
      if (zero != MAP_FAILED) {
        m.cut->store(1);
        return;
      }
    }
  }
  // not ours: what would have happened without the handler
  sigaction(SIGBUS, &previousAction, nullptr);
  (void)signal;
  (void)context;
}

struct SlotsLock {
  SlotsLock() {
    while (slotsLock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~SlotsLock() { slotsLock.clear(std::memory_order_release); }
};

// under the slots' lock
bool installHandler() {
  if (handlerInstalled.load()) return true;
  long size = sysconf(_SC_PAGESIZE);
  if (size > 0) pageSize = static_cast<uintptr_t>(size);
  struct sigaction action;
  action.sa_sigaction = onBusError;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;
  if (sigaction(SIGBUS, &action, &previousAction) != 0) return false;
  handlerInstalled.store(true);
  return true;
}

// Pieces this large at a time: each call holds the mapping's lock for reading only.
constexpr size_t RELEASE_PIECE = size_t(4) << 20;

void releasePieces(void* context) {
  Release* r = static_cast<Release*>(context);
  for (;;) {
    waitSemaphore(&r->more);
    if (r->ending.load()) return;
    size_t wanted = r->wanted.load() & ~(static_cast<size_t>(pageSize) - 1);
    while (r->done < wanted && !r->ending.load()) {
      size_t piece = wanted - r->done < RELEASE_PIECE ? wanted - r->done : RELEASE_PIECE;
      madvise(reinterpret_cast<void*>(r->base + r->done), piece, MADV_DONTNEED);
      r->done += piece;
    }
  }
}

void stopReleasing(Release* r) {
  if (!r->running) return;
  r->ending.store(true);
  postSemaphore(&r->more);
  joinThread(&r->thread);
  destroySemaphore(&r->more);
  r->running = false;
}

int slotOf(const void* base) {
  for (int i = 0; i < MAX_MAPPINGS; ++i)
    if (mappings[i].begin.load() == reinterpret_cast<uintptr_t>(base)) return i;
  return -1;
}

// A large mapping's pages given back by several threads at once before the
// unmapping: one thread takes about 10 ms for 100 MB of small pages, four a third of it.
constexpr size_t PARALLEL_RELEASE_FROM = size_t(32) << 20;
constexpr size_t PARALLEL_RELEASE_PIECE = size_t(8) << 20;
constexpr int PARALLEL_RELEASE_THREADS = 4;

struct ParallelRelease {
  uintptr_t base;
  size_t length;
};

void releasePiece(void* context, size_t k) {
  const ParallelRelease* r = static_cast<const ParallelRelease*>(context);
  const size_t from = k * PARALLEL_RELEASE_PIECE;
  const size_t piece = r->length - from < PARALLEL_RELEASE_PIECE ? r->length - from : PARALLEL_RELEASE_PIECE;
  madvise(reinterpret_cast<void*>(r->base + from), piece, MADV_DONTNEED);
}

void releaseInParallel(void* base, size_t length) {
#ifdef MADV_DONTNEED
  if (length < PARALLEL_RELEASE_FROM) return;
  ParallelRelease release{reinterpret_cast<uintptr_t>(base), length};
  runParallel((length + PARALLEL_RELEASE_PIECE - 1) / PARALLEL_RELEASE_PIECE, PARALLEL_RELEASE_THREADS, releasePiece,
              &release);
#else
  (void)base;
  (void)length;
#endif
}

}  // namespace

void touchPages(const void* bytes, size_t length) {
  const volatile uint8_t* p = static_cast<const volatile uint8_t*>(bytes);
  for (size_t k = 0; k < length; k += static_cast<size_t>(pageSize)) (void)p[k];
  if (length) (void)p[length - 1];
}

void* mapFile(File file, int64_t length, bool populate) {
  if (length <= 0 || static_cast<uint64_t>(length) > SIZE_MAX) return nullptr;
  size_t size = static_cast<size_t>(length);
  int slot = -1;
  {
    SlotsLock lock;
    if (!installHandler()) return nullptr;
    // a slot is claimed by its end before its beginning is known
    for (int i = 0; i < MAX_MAPPINGS && slot < 0; ++i)
      if (mappings[i].begin.load() == 0 && mappings[i].end == 0) slot = i;
    if (slot < 0) return nullptr;
    mappings[slot].end = 1;
  }
  void* base = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor(file), 0);
  if (base == MAP_FAILED) {
    SlotsLock lock;
    mappings[slot].end = 0;
    return nullptr;
  }
  mappings[slot].cut = mappingSign();
  releases[slot].wanted.store(0);
  releases[slot].done = 0;
  releases[slot].ending.store(false);
  releases[slot].writableFrom = SIZE_MAX;
  releases[slot].base = reinterpret_cast<uintptr_t>(base);
  mappings[slot].end = reinterpret_cast<uintptr_t>(base) + size;
  mappings[slot].begin.store(reinterpret_cast<uintptr_t>(base));
  if (populate) startPopulating(&populating[slot], base, size, static_cast<size_t>(pageSize), mappings[slot].cut);
  return base;
}

void populateMarkedBlocks(const void* base, const uint8_t* marks) {
  const int i = slotOf(base);
  if (i >= 0 && releases[i].writableFrom == SIZE_MAX)
    startPopulatingMarked(&populating[i], base, mappings[i].end - mappings[i].begin.load(),
                          static_cast<size_t>(pageSize), mappings[i].cut, marks, MAPPED_BLOCK);
}

void unmapFile(void* base, size_t length) {
  for (int i = 0; i < MAX_MAPPINGS; ++i) {
    if (mappings[i].begin.load() != reinterpret_cast<uintptr_t>(base)) continue;
    cancelPopulating(&populating[i]);
    stopReleasing(&releases[i]);
    {
      SlotsLock lock;
      mappings[i].begin.store(0);
      mappings[i].end = 0;
    }
    releaseInParallel(base, length);
    munmap(base, length);
    return;
  }
  munmap(base, length);
}

namespace {

// The pages of [at, at + length) replaced by private memory that holds their
// bytes: one copy instead of a fault, a copy and a flush of every processor's
// page cache for each page written.
bool replaceWithCopy(uint8_t* at, size_t length) {
#if defined(__linux__) && defined(MREMAP_FIXED)
  void* fresh = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (fresh == MAP_FAILED) return false;
  std::memcpy(fresh, at, length);
  if (mremap(fresh, length, length, MREMAP_MAYMOVE | MREMAP_FIXED, at) != MAP_FAILED) return true;
  munmap(fresh, length);
#else
  (void)at;
  (void)length;
#endif
  return false;
}

}  // namespace

bool makeMappingWritable(void* base, size_t length, size_t from) {
  // the pages are written from here on: no thread may still be reading them, nor dropping them
  from = from < length ? from & ~(static_cast<size_t>(pageSize) - 1) : length;
  int i = slotOf(base);
  if (i >= 0) {
    stopPopulating(&populating[i]);
    stopReleasing(&releases[i]);
    if (from < releases[i].writableFrom) releases[i].writableFrom = from;
  }
  if (from == length) return true;
  uint8_t* at = static_cast<uint8_t*>(base) + from;
  // a tail is copied at once; a whole mapping's pages are copied as they are written
  if (from > 0 && replaceWithCopy(at, length - from)) return true;
  return mprotect(at, length - from, PROT_READ | PROT_WRITE) == 0;
}

void releaseMappingUpTo(const void* base, size_t length) {
#ifdef MADV_DONTNEED
  int i = slotOf(base);
  if (i < 0) return;
  Release* r = &releases[i];
  if (length > r->writableFrom) length = r->writableFrom;
  if (length == 0) return;
  if (!r->running) {
    r->ending.store(false);
    if (!createSemaphore(&r->more, 0)) return;
    if (!startThread(&r->thread, releasePieces, r)) {
      destroySemaphore(&r->more);
      return;
    }
    r->running = true;
  }
  size_t end = mappings[i].end - mappings[i].begin.load();
  if (length > end) length = end;
  if (length <= r->wanted.load()) return;
  r->wanted.store(length);
  postSemaphore(&r->more);
#else
  (void)base;
  (void)length;
#endif
}

bool mappedFileWasCut() { return mappingSign()->exchange(0) != 0; }

bool mappedFileCutSeen() { return mappingSign()->load(std::memory_order_relaxed) != 0; }

}  // namespace platform
