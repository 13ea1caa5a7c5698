// Source files mapped into memory instead of read: a large source then takes
// address space but no heap, and its pages come from the file as they are
// read. A page that can't be brought in (the file cut short by another
// program, a network drive gone) raises an in-page error at the reading
// instruction (Wine raises an access violation); the handler puts zero
// memory in place of the whole view and notes it, so the read goes on with
// zeros and the run refuses the file.
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "platform/page_population.h"
#include "platform/platform.h"
#include "platform/thread_group.h"

namespace platform {
namespace {

// room for the files of a batch rotated side by side
constexpr int MAX_MAPPINGS = 64;

enum ViewState : int { VIEW_FREE, VIEW_CLAIMED, VIEW_MAPPED, VIEW_REPLACING, VIEW_ZEROED };

struct Mapping {
  std::atomic<uintptr_t> begin{0};
  uintptr_t end = 0;
  std::atomic<int> state{VIEW_FREE};
  std::atomic<bool> writable{false};
  // the mapping thread's sign, set by the handler on whichever thread met
  // the failed page, read by that file's own threads
  std::atomic<int>* cut = nullptr;
};

Mapping mappings[MAX_MAPPINGS];
PagePopulation populating[MAX_MAPPINGS];
std::atomic<int> handlerInstalled{0};
std::atomic_flag installing = ATOMIC_FLAG_INIT;
CRITICAL_SECTION replacing;
uintptr_t pageSize = 4096;

Mapping* mappingHolding(uintptr_t address) {
  for (Mapping& m : mappings) {
    uintptr_t begin = m.begin.load();
    if (begin != 0 && begin <= address && address < m.end) return &m;
  }
  return nullptr;
}

// The view goes and address space of the same place is reserved in its
// stead; its pages are committed, as zeros, when they are touched.
void replaceView(Mapping* m) {
  EnterCriticalSection(&replacing);
  if (m->state.load() == VIEW_MAPPED) {
    m->state.store(VIEW_REPLACING);
    void* base = reinterpret_cast<void*>(m->begin.load());
    UnmapViewOfFile(base);
    VirtualAlloc(base, m->end - m->begin.load(), MEM_RESERVE, PAGE_READWRITE);
    m->state.store(VIEW_ZEROED);
  }
  LeaveCriticalSection(&replacing);
}

LONG CALLBACK onPageFault(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  if (record->ExceptionCode != EXCEPTION_IN_PAGE_ERROR && record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION)
    return EXCEPTION_CONTINUE_SEARCH;
  if (record->NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
  uintptr_t address = static_cast<uintptr_t>(record->ExceptionInformation[1]);
  Mapping* m = mappingHolding(address);
  if (!m) return EXCEPTION_CONTINUE_SEARCH;
  // a view that can be read faults on reading only when the page is lost;
  // a write into a view not made writable is a fault of the caller's own
  const bool write = record->ExceptionInformation[0] == 1;
  const bool pageLost = record->ExceptionCode == EXCEPTION_IN_PAGE_ERROR || !write || m->writable.load();
  if (m->state.load() == VIEW_MAPPED) {
    if (!pageLost) return EXCEPTION_CONTINUE_SEARCH;
    m->cut->store(1);
    replaceView(m);
  }
  // another thread may be replacing the view right now: wait until it is done
  while (m->state.load() == VIEW_REPLACING) Sleep(0);
  if (m->state.load() != VIEW_ZEROED) return EXCEPTION_CONTINUE_SEARCH;
  void* page = reinterpret_cast<void*>(address & ~(pageSize - 1));
  if (!VirtualAlloc(page, static_cast<SIZE_T>(pageSize), MEM_COMMIT, PAGE_READWRITE))
    return EXCEPTION_CONTINUE_SEARCH;
  return EXCEPTION_CONTINUE_EXECUTION;
}

bool installHandler() {
  if (handlerInstalled.load()) return true;
  // files of a batch may be mapped at once: one of them installs it
  while (installing.test_and_set(std::memory_order_acquire)) {
  }
  struct Unlock {
    ~Unlock() { installing.clear(std::memory_order_release); }
  } unlock;
  if (handlerInstalled.load()) return true;
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  if (info.dwPageSize) pageSize = info.dwPageSize;
  InitializeCriticalSection(&replacing);
  if (!AddVectoredExceptionHandler(1, onPageFault)) return false;
  handlerInstalled.store(1);
  return true;
}

}  // namespace

void* mapFile(File file, int64_t length, bool populate) {
  if (length <= 0 || static_cast<uint64_t>(length) > SIZE_MAX || !installHandler()) return nullptr;
  Mapping* slot = nullptr;
  for (Mapping& m : mappings) {
    int free = VIEW_FREE;
    if (m.state.compare_exchange_strong(free, VIEW_CLAIMED)) {
      slot = &m;
      break;
    }
  }
  if (!slot) return nullptr;
  struct Claim {
    Mapping* slot;
    ~Claim() {
      if (slot) slot->state.store(VIEW_FREE);
    }
  } claim{slot};
  const uint64_t size = static_cast<uint64_t>(length);
  // copy-on-write, so that a rebuild may later write into its own pages
  HANDLE section = CreateFileMappingA(static_cast<HANDLE>(file.handle), nullptr, PAGE_WRITECOPY,
                                      static_cast<DWORD>(size >> 32), static_cast<DWORD>(size), nullptr);
  if (!section) return nullptr;
  void* base = MapViewOfFile(section, FILE_MAP_COPY, 0, 0, static_cast<SIZE_T>(size));
  // the view keeps the section alive
  CloseHandle(section);
  if (!base) return nullptr;
  DWORD previous;
  if (!VirtualProtect(base, static_cast<SIZE_T>(size), PAGE_READONLY, &previous)) {
    UnmapViewOfFile(base);
    return nullptr;
  }
  slot->end = reinterpret_cast<uintptr_t>(base) + static_cast<uintptr_t>(size);
  slot->writable.store(false);
  slot->cut = mappingSign();
  claim.slot = nullptr;
  slot->state.store(VIEW_MAPPED);
  slot->begin.store(reinterpret_cast<uintptr_t>(base));
  // the pages come in beside the caller's reading, as one thread alone spends its time in faults
  if (populate)
    startPopulating(&populating[slot - mappings], base, static_cast<size_t>(size), static_cast<size_t>(pageSize),
                    slot->cut);
  return base;
}

void populateMarkedBlocks(const void* base, const uint8_t* marks) {
  for (Mapping& m : mappings) {
    if (m.begin.load() != reinterpret_cast<uintptr_t>(base) || m.writable.load()) continue;
    startPopulatingMarked(&populating[&m - mappings], base, m.end - m.begin.load(), static_cast<size_t>(pageSize), m.cut,
                          marks, MAPPED_BLOCK);
    return;
  }
}

void unmapFile(void* base, size_t) {
  for (Mapping& m : mappings) {
    if (m.begin.load() != reinterpret_cast<uintptr_t>(base)) continue;
    cancelPopulating(&populating[&m - mappings]);
    m.begin.store(0);
    if (m.state.load() == VIEW_ZEROED) VirtualFree(base, 0, MEM_RELEASE);
    else UnmapViewOfFile(base);
    m.state.store(VIEW_FREE);
    return;
  }
}

bool makeMappingWritable(void* base, size_t length, size_t from) {
  Mapping* m = mappingHolding(reinterpret_cast<uintptr_t>(base));
  if (!m) return false;
  // the pages are written from here on: no thread may still be reading them
  stopPopulating(&populating[m - mappings]);
  // zeros put in place of a lost view are committed as they are touched, writable already
  if (m->state.load() == VIEW_ZEROED) return true;
  from = from < length ? from & ~(static_cast<size_t>(pageSize) - 1) : length;
  DWORD previous;
  if (from < length && !VirtualProtect(static_cast<uint8_t*>(base) + from, static_cast<SIZE_T>(length - from),
                                       PAGE_WRITECOPY, &previous))
    return false;
  m->writable.store(true);
  return true;
}

// a view is given back whole or not at all: its pages go at the end
void releaseMappingUpTo(const void*, size_t) {}

bool mappedFileWasCut() { return mappingSign()->exchange(0) != 0; }

bool mappedFileCutSeen() { return mappingSign()->load(std::memory_order_relaxed) != 0; }

}  // namespace platform
