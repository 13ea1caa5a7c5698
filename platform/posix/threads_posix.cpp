// Threads through POSIX threads.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include "platform/platform.h"
#include "platform/thread_group.h"

namespace platform {
namespace {

struct Start {
  void (*run)(void*);
  void* context;
  std::atomic<int>* mappingSign;
};

void* threadMain(void* argument) {
  Start start = *static_cast<Start*>(argument);
  ::operator delete(argument);
  adoptMappingSign(start.mappingSign);
  start.run(start.context);
  return nullptr;
}

// The jobs run on threads keep their data in blocks and nest values only a
// few dozen deep.
constexpr size_t THREAD_STACK = size_t(256) << 10;

static_assert(sizeof(pthread_t) <= sizeof(uintptr_t), "a thread id fits the record");

}  // namespace

bool startThread(Thread* thread, void (*run)(void* context), void* context, size_t stackSize) {
  thread->running = false;
  // from the heap directly: the test hook that fails blocks is for the
  // tool's own memory, and a refused thread only means the work runs here
  void* record = ::operator new(sizeof(Start), std::nothrow);
  if (!record) return false;
  Start* start = new (record) Start{run, context, mappingSign()};
  // small stacks stay in the C library's cache of stacks between one group
  // of threads and the next, so starting the next group maps nothing
  pthread_attr_t attributes;
  bool sized = pthread_attr_init(&attributes) == 0;
  if (sized && pthread_attr_setstacksize(&attributes, stackSize ? stackSize : THREAD_STACK) != 0) {
    pthread_attr_destroy(&attributes);
    sized = false;
  }
  pthread_t id;
  int failed = pthread_create(&id, sized ? &attributes : nullptr, threadMain, start);
  if (sized) pthread_attr_destroy(&attributes);
  if (failed != 0) {
    ::operator delete(record);
    return false;
  }
  thread->id = static_cast<uintptr_t>(id);
  thread->running = true;
  return true;
}

void joinThread(Thread* thread) {
  if (!thread->running) return;
  pthread_join(static_cast<pthread_t>(thread->id), nullptr);
  thread->running = false;
}

bool createSemaphore(Semaphore* semaphore, int initialCount) {
  semaphore->handle = nullptr;
  void* storage = ::operator new(sizeof(sem_t), std::nothrow);
  if (!storage) return false;
  sem_t* sem = static_cast<sem_t*>(storage);
  if (sem_init(sem, 0, static_cast<unsigned>(initialCount)) != 0) {
    ::operator delete(storage);
    return false;
  }
  semaphore->handle = sem;
  return true;
}

void postSemaphore(Semaphore* semaphore) { sem_post(static_cast<sem_t*>(semaphore->handle)); }

void waitSemaphore(Semaphore* semaphore) {
  while (sem_wait(static_cast<sem_t*>(semaphore->handle)) != 0 && errno == EINTR) {
  }
}

void destroySemaphore(Semaphore* semaphore) {
  if (!semaphore->handle) return;
  sem_destroy(static_cast<sem_t*>(semaphore->handle));
  ::operator delete(semaphore->handle);
  semaphore->handle = nullptr;
}

int openFileLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > (1u << 20))
    return 1 << 20;
  return static_cast<int>(limit.rlim_cur);
}

void makeRoomForOpenFiles(int count) {
  // the table grows to hold the highest number asked for and never shrinks
  for (int fd = 0; fd < 3; ++fd) {
    const int high = fcntl(fd, F_DUPFD_CLOEXEC, count - 1);
    if (high >= 0) {
      close(high);
      return;
    }
    if (errno != EBADF) return;
  }
}

int processorCount() {
  // the C library reads a file of the system for it each time: once is enough
  static std::atomic<int> known{0};
  int count = known.load(std::memory_order_relaxed);
  if (count > 0) return count;
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  count = online < 1 ? 1 : online > 256 ? 256 : static_cast<int>(online);
  known.store(count, std::memory_order_relaxed);
  return count;
}

}  // namespace platform
