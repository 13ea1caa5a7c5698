// Threads through CreateThread.
#include <windows.h>

#include <atomic>
#include <new>

#include "platform/platform.h"
#include "platform/thread_group.h"

namespace platform {
namespace {

// Carries the arguments of startThread through the one pointer that CreateThread passes on.
struct Start {
  void (*run)(void*);
  void* context;
  std::atomic<int>* mappingSign;
};

DWORD WINAPI threadMain(LPVOID argument) {
  // Copied to this thread's stack first, so the record is freed before run begins and not held for
  // as long as the thread lives.
  Start start = *static_cast<Start*>(argument);
  ::operator delete(argument);
  // Comes before run, so the context's code starts with the sign of the thread that called
  // startThread.
  adoptMappingSign(start.mappingSign);
  start.run(start.context);
  return 0;
}

}  // namespace

bool startThread(Thread* thread, void (*run)(void* context), void* context, size_t stackSize) {
  thread->running = false;
  void* record = ::operator new(sizeof(Start), std::nothrow);
  if (!record) return false;
  Start* start = new (record) Start{run, context, mappingSign()};
  // a size asked for is the stack's reserve; 0 takes the program's own
  HANDLE handle = CreateThread(nullptr, stackSize, threadMain, start,
                               stackSize ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, nullptr);
  if (!handle) {
    ::operator delete(record);
    // running is still false here, so a later joinThread returns at once.
    return false;
  }
  thread->id = reinterpret_cast<uintptr_t>(handle);
  thread->running = true;
  return true;
}

void joinThread(Thread* thread) {
  // Clearing running at the end makes a second join do nothing, so the handle is closed once.
  if (!thread->running) return;
  HANDLE handle = reinterpret_cast<HANDLE>(thread->id);
  WaitForSingleObject(handle, INFINITE);
  CloseHandle(handle);
  thread->running = false;
}

bool createSemaphore(Semaphore* semaphore, int initialCount) {
  // 0x7fffffff is the largest maximum a LONG can hold.
  semaphore->handle = CreateSemaphoreA(nullptr, initialCount, 0x7fffffff, nullptr);
  return semaphore->handle != nullptr;
}

void postSemaphore(Semaphore* semaphore) { ReleaseSemaphore(semaphore->handle, 1, nullptr); }

void waitSemaphore(Semaphore* semaphore) { WaitForSingleObject(semaphore->handle, INFINITE); }

void destroySemaphore(Semaphore* semaphore) {
  if (!semaphore->handle) return;
  CloseHandle(semaphore->handle);
  semaphore->handle = nullptr;
}

// handles are limited by memory alone
int openFileLimit() { return 1 << 20; }

// a handle table grows without stalling the other threads
void makeRoomForOpenFiles(int) {}

int processorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  DWORD count = info.dwNumberOfProcessors;
  // Kept within 1 to 256: 0 gives 1, and 300 gives 256.
  return count < 1 ? 1 : count > 256 ? 256 : static_cast<int>(count);
}

}  // namespace platform
