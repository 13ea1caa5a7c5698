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

#include "platform/platform.h"

namespace platform {
namespace {

constexpr int MAX_MAPPINGS = 8;

enum ViewState : int { VIEW_FREE, VIEW_MAPPED, VIEW_REPLACING, VIEW_ZEROED };

struct Mapping {
  std::atomic<uintptr_t> begin{0};
  uintptr_t end = 0;
  std::atomic<int> state{VIEW_FREE};
  std::atomic<bool> writable{false};
};

// Pages of a view are made present by threads of their own while the caller
// goes on reading, as one thread alone spends most of its time in page
// faults; they are waited for before the view goes or is made writable.
constexpr size_t POPULATE_PIECE = size_t(8) << 20;
constexpr int POPULATE_THREADS = 4;
struct Populating {
  const uint8_t* base = nullptr;
  size_t length = 0;
  std::atomic<size_t> nextPiece{0};
  Thread threads[POPULATE_THREADS];
  int count = 0;
};

Mapping mappings[MAX_MAPPINGS];
Populating populating[MAX_MAPPINGS];
// set by the handler on whichever thread met the failed page
std::atomic<int> fileWasCut{0};
std::atomic<int> handlerInstalled{0};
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
    fileWasCut.store(1);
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
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  if (info.dwPageSize) pageSize = info.dwPageSize;
  InitializeCriticalSection(&replacing);
  if (!AddVectoredExceptionHandler(1, onPageFault)) return false;
  handlerInstalled.store(1);
  return true;
}

void populatePieces(void* context) {
  Populating* range = static_cast<Populating*>(context);
  for (;;) {
    size_t from = range->nextPiece.fetch_add(1) * POPULATE_PIECE;
    if (from >= range->length) return;
    size_t length = range->length - from < POPULATE_PIECE ? range->length - from : POPULATE_PIECE;
    // past the cut of a file cut short each page would cost an exception for nothing
    const volatile uint8_t* p = range->base + from;
    for (size_t k = 0; k < length && !fileWasCut.load(std::memory_order_relaxed); k += static_cast<size_t>(pageSize))
      (void)p[k];
    if (fileWasCut.load(std::memory_order_relaxed)) return;
  }
}

void startPopulating(size_t slot, const void* base, size_t length) {
  Populating& p = populating[slot];
  p.base = static_cast<const uint8_t*>(base);
  p.length = length;
  p.nextPiece.store(0);
  p.count = 0;
  for (int t = 0; t < POPULATE_THREADS; ++t) {
    if (!startThread(&p.threads[t], populatePieces, &p)) break;
    ++p.count;
  }
}

void stopPopulating(size_t slot) {
  Populating& p = populating[slot];
  for (int t = 0; t < p.count; ++t) joinThread(&p.threads[t]);
  p.count = 0;
}

}  // namespace

void* mapFile(File file, int64_t length) {
  if (length <= 0 || static_cast<uint64_t>(length) > SIZE_MAX || !installHandler()) return nullptr;
  Mapping* slot = nullptr;
  for (Mapping& m : mappings)
    if (m.state.load() == VIEW_FREE) slot = &m;
  if (!slot) return nullptr;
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
  slot->state.store(VIEW_MAPPED);
  slot->begin.store(reinterpret_cast<uintptr_t>(base));
  startPopulating(static_cast<size_t>(slot - mappings), base, static_cast<size_t>(size));
  return base;
}

void unmapFile(void* base, size_t) {
  for (Mapping& m : mappings) {
    if (m.begin.load() != reinterpret_cast<uintptr_t>(base)) continue;
    stopPopulating(static_cast<size_t>(&m - mappings));
    m.begin.store(0);
    if (m.state.load() == VIEW_ZEROED) VirtualFree(base, 0, MEM_RELEASE);
    else UnmapViewOfFile(base);
    m.state.store(VIEW_FREE);
    return;
  }
}

bool makeMappingWritable(void* base, size_t length) {
  Mapping* m = mappingHolding(reinterpret_cast<uintptr_t>(base));
  if (!m) return false;
  // the pages are written from here on: no thread may still be reading them
  stopPopulating(static_cast<size_t>(m - mappings));
  // zeros put in place of a lost view are committed as they are touched, writable already
  if (m->state.load() == VIEW_ZEROED) return true;
  DWORD previous;
  if (!VirtualProtect(base, static_cast<SIZE_T>(length), PAGE_WRITECOPY, &previous)) return false;
  m->writable.store(true);
  return true;
}

bool mappedFileWasCut() { return fileWasCut.exchange(0) != 0; }

bool mappedFileCutSeen() { return fileWasCut.load(std::memory_order_relaxed) != 0; }

}  // namespace platform
