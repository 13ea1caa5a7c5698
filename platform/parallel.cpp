// Jobs spread over threads; built on the platform's threads alone.
#include <atomic>

#include "platform/platform.h"

namespace platform {
namespace {

constexpr int MOST_WORKERS = 32;

struct Jobs {
  void (*job)(void*, size_t);
  void* context;
  size_t count;
  std::atomic<size_t> next{0};
};

// Each worker takes the next job not yet taken, until none is left.
void takeJobs(void* argument) {
  Jobs* jobs = static_cast<Jobs*>(argument);
  for (;;) {
    size_t k = jobs->next.fetch_add(1, std::memory_order_relaxed);
    if (k >= jobs->count) return;
    jobs->job(jobs->context, k);
  }
}

}  // namespace

void runParallel(size_t count, int workers, void (*job)(void* context, size_t k), void* context) {
  Jobs jobs;
  jobs.job = job;
  jobs.context = context;
  jobs.count = count;
  int processors = processorCount();
  if (workers > processors) workers = processors;
  if (workers > MOST_WORKERS) workers = MOST_WORKERS;
  if (static_cast<size_t>(workers) > count) workers = static_cast<int>(count);
  Thread threads[MOST_WORKERS];
  for (int t = 1; t < workers; ++t) {
    // a thread refused leaves its share to the others
    if (!startThread(&threads[t], takeJobs, &jobs)) break;
  }
  takeJobs(&jobs);
  for (int t = 1; t < workers; ++t) joinThread(&threads[t]);
}

}  // namespace platform
