// Source files mapped into memory instead of read: no copy, no zeroed pages.
// A mapped file that another program cuts short would kill the process with
// SIGBUS at the first read past its new end; the handler puts a zero page in
// place of the lost one and notes it, and the run refuses the file.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "platform/page_population.h"
#include "platform/platform.h"
#include "platform/posix/pages_posix.h"

namespace platform {
namespace {

constexpr int MAX_MAPPINGS = 8;
struct Mapping {
  uintptr_t begin;
  uintptr_t end;
};

Mapping mappings[MAX_MAPPINGS];
PagePopulation populating[MAX_MAPPINGS];
// set by the handler on whichever thread met the cut, read by the run's own
std::atomic<int> fileWasCut{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may set it");
bool handlerInstalled = false;
uintptr_t pageSize = 4096;
struct sigaction previousAction;

int fdOf(File file) { return static_cast<int>(reinterpret_cast<intptr_t>(file.handle)) - 1; }

void onBusError(int signal, siginfo_t* info, void* context) {
  uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
  for (const Mapping& m : mappings) {
    if (m.begin <= address && address < m.end) {
      uintptr_t page = address & ~(pageSize - 1);
      void* zero = mmap(reinterpret_cast<void*>(page), static_cast<size_t>(pageSize), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
      if (zero != MAP_FAILED) {
        fileWasCut.store(1);
        return;
      }
    }
  }
  // not ours: what would have happened without the handler
  sigaction(SIGBUS, &previousAction, nullptr);
  (void)signal;
  (void)context;
}

bool installHandler() {
  if (handlerInstalled) return true;
  long size = sysconf(_SC_PAGESIZE);
  if (size > 0) pageSize = static_cast<uintptr_t>(size);
  struct sigaction action;
  action.sa_sigaction = onBusError;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;
  if (sigaction(SIGBUS, &action, &previousAction) != 0) return false;
  handlerInstalled = true;
  return true;
}

}  // namespace

void touchPages(const void* bytes, size_t length) {
  const volatile uint8_t* p = static_cast<const volatile uint8_t*>(bytes);
  for (size_t k = 0; k < length; k += static_cast<size_t>(pageSize)) (void)p[k];
  if (length) (void)p[length - 1];
}

void* mapFile(File file, int64_t length, bool populate) {
  if (length <= 0 || static_cast<uint64_t>(length) > SIZE_MAX || !installHandler()) return nullptr;
  int slot = -1;
  for (int i = 0; i < MAX_MAPPINGS; ++i)
    if (mappings[i].begin == 0) slot = i;
  if (slot < 0) return nullptr;
  size_t size = static_cast<size_t>(length);
  void* base = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fdOf(file), 0);
  if (base == MAP_FAILED) return nullptr;
  mappings[slot].end = reinterpret_cast<uintptr_t>(base) + size;
  mappings[slot].begin = reinterpret_cast<uintptr_t>(base);
  if (populate) startPopulating(&populating[slot], base, size, static_cast<size_t>(pageSize), &fileWasCut);
  return base;
}

void unmapFile(void* base, size_t length) {
  for (int i = 0; i < MAX_MAPPINGS; ++i) {
    if (mappings[i].begin != reinterpret_cast<uintptr_t>(base)) continue;
    cancelPopulating(&populating[i]);
    mappings[i].begin = mappings[i].end = 0;
  }
  munmap(base, length);
}

bool makeMappingWritable(void* base, size_t length) {
  // the pages are written from here on: no thread may still be reading them
  for (int i = 0; i < MAX_MAPPINGS; ++i)
    if (mappings[i].begin == reinterpret_cast<uintptr_t>(base)) stopPopulating(&populating[i]);
  return mprotect(base, length, PROT_READ | PROT_WRITE) == 0;
}

bool mappedFileWasCut() {
  return fileWasCut.exchange(0) != 0;
}

bool mappedFileCutSeen() { return fileWasCut.load(std::memory_order_relaxed) != 0; }

}  // namespace platform
