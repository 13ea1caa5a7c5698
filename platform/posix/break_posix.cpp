// Ctrl+C, SIGTERM and SIGHUP as requests to stop, on POSIX. The handler only
// stores into atomics and calls unlink and _exit, which are safe in a handler.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>
#include <cstring>

#include "platform/platform.h"
#include "platform/pending_temporary.h"
#include "shared/protocol.h"

namespace platform {
namespace {

std::atomic<int> breaks{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free counter");

void onBreak(int) {
  if (breaks.fetch_add(1) == 0) return;
  // the run did not reach a stop poll in time: the user insists
  removePendingTemporaries([](const char* name) { unlink(name); });
  _exit(STATUS_BREAK);
}

}  // namespace

void watchBreakSignals() {
  // a reader that went away (| head) ends the console's output, not the run
  signal(SIGPIPE, SIG_IGN);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onBreak;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // a signal the parent set to be ignored (nohup, a background job) stays ignored
    struct sigaction old;
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

bool breakRequested() { return breaks.load(std::memory_order_relaxed) != 0; }

}  // namespace platform
