#include "tool/driver/side_by_side.h"

#include <atomic>
#include <cstring>

#include "platform/block.h"
#include "platform/platform.h"
#include "tool/link/output_turn.h"

namespace {

// Files wait for their outputs' turn on threads of their own, not on the
// cores: up to this many in flight, and as many running as there are cores.
constexpr int MOST_WORKERS = 48;
constexpr int WORKERS_PER_CORE = 3;
// A large file on its own already keeps every core busy; sources up to this
// much in flight keep the memory of a batch of large files near one file's.
constexpr int64_t BYTES_IN_FLIGHT = int64_t(256) << 20;
// A whole file's rotation runs on a worker: the stack of a main thread.
constexpr size_t WORKER_STACK = size_t(8) << 20;

enum TurnState : int { TURN_WAITING, TURN_GIVEN, TURN_REFUSED };

// One job in flight. Its console text is held as records: a kind byte (1
// text, 2 path), the length, the bytes.
struct JobSlot {
  size_t job = 0;
  int64_t weight = 0;
  ByteBuffer text;
  bool textLost = false;
  int status = 0;
  std::atomic<int> done{0};
  std::atomic<int> turn{TURN_WAITING};
  platform::Semaphore turnGiven;
  bool turnAsked = false;  // by the worker: a second ask answers at once
  bool coreHeld = false;   // by the worker: it runs on one of the cores
  struct Coordinator* owner = nullptr;
  bool turnPosted = false; // by the coordinator
};

struct Coordinator {
  const SideBySideJobs* jobs;
  JobSlot slots[MOST_WORKERS];
  int workers = 0;
  std::atomic<size_t> taken{0};
  std::atomic<bool> quit{false};
  platform::Semaphore work;      // a job handed out, or the end
  platform::Semaphore cores;     // one count for each core not running a job
  platform::Semaphore finished;  // a job done
};

void holdText(void* context, const char* text, size_t length, bool isPath) {
  JobSlot* slot = static_cast<JobSlot*>(context);
  uint8_t kind = isPath ? 2 : 1;
  if (slot->textLost || !slot->text.append(&kind, 1) || !slot->text.append(&length, sizeof length) ||
      !slot->text.append(text, length))
    slot->textLost = true;
}

void leaveCore(JobSlot* slot) {
  if (!slot->coreHeld) return;
  slot->coreHeld = false;
  platform::postSemaphore(&slot->owner->cores);
}

bool waitForTurn(void* context) {
  JobSlot* slot = static_cast<JobSlot*>(context);
  if (!slot->turnAsked) {
    slot->turnAsked = true;
    // what is left after the turn is a rename: the core goes to another file meanwhile
    leaveCore(slot);
    platform::waitSemaphore(&slot->turnGiven);
  }
  return slot->turn.load() == TURN_GIVEN;
}

void workerMain(void* context) {
  Coordinator* c = static_cast<Coordinator*>(context);
  // a cut in a file of another worker is none of this one's files'
  platform::separateMappingSign();
  for (;;) {
    platform::waitSemaphore(&c->work);
    if (c->quit.load()) return;
    size_t k = c->taken.fetch_add(1);
    JobSlot* slot = &c->slots[k % static_cast<size_t>(c->workers)];
    platform::waitSemaphore(&c->cores);
    slot->coreHeld = true;
    platform::redirectConsole(holdText, slot);
    setOutputTurn(waitForTurn, slot);
    slot->status = c->jobs->run(c->jobs->context, k);
    setOutputTurn(nullptr, nullptr);
    platform::redirectConsole(nullptr, nullptr);
    leaveCore(slot);
    slot->done.store(1);
    platform::postSemaphore(&c->finished);
  }
}

void printHeld(const JobSlot& slot) {
  const uint8_t* p = slot.text.data();
  const uint8_t* end = p + slot.text.used();
  while (end - p > static_cast<ptrdiff_t>(1 + sizeof(size_t))) {
    uint8_t kind = *p;
    size_t length;
    std::memcpy(&length, p + 1, sizeof length);
    p += 1 + sizeof length;
    if (length > static_cast<size_t>(end - p)) break;
    const char* text = reinterpret_cast<const char*>(p);
    if (kind == 2) platform::consoleWritePath(text, length);
    else platform::consoleWrite(text, length);
    p += length;
  }
  platform::consoleFlush();
}

void giveTurn(JobSlot* slot, TurnState state) {
  if (slot->turnPosted) return;
  slot->turn.store(state);
  slot->turnPosted = true;
  platform::postSemaphore(&slot->turnGiven);
}

void waitDone(Coordinator* c, JobSlot* slot) {
  while (!slot->done.load()) platform::waitSemaphore(&c->finished);
}

}  // namespace

int sideBySideWorkers(size_t count) {
  if (platform::processorCount() < 2) return 1;
  int workers = WORKERS_PER_CORE * platform::processorCount();
  if (workers > MOST_WORKERS) workers = MOST_WORKERS;
  if (static_cast<size_t>(workers) > count) workers = static_cast<int>(count);
  return workers;
}

bool runSideBySide(const SideBySideJobs& jobs) {
  Coordinator c;
  c.jobs = &jobs;
  const int wanted = sideBySideWorkers(jobs.count);
  if (wanted < 2) return false;
  for (int w = 0; w < wanted; ++w)
    if (!c.slots[w].text.allocate(256)) return false;
  if (!platform::createSemaphore(&c.work, 0)) return false;
  if (!platform::createSemaphore(&c.finished, 0)) {
    platform::destroySemaphore(&c.work);
    return false;
  }
  if (!platform::createSemaphore(&c.cores, platform::processorCount())) {
    platform::destroySemaphore(&c.work);
    platform::destroySemaphore(&c.finished);
    return false;
  }
  for (JobSlot& slot : c.slots) slot.owner = &c;
  // the locale's character set is found once, before any worker prints
  (void)platform::pathCodePageIsShiftJis();
  c.workers = wanted;
  platform::Thread threads[MOST_WORKERS];
  int started = 0;
  for (; started < wanted; ++started)
    if (!platform::startThread(&threads[started], workerMain, &c, WORKER_STACK)) break;
  bool ran = started > 0;
  if (ran) {
    const size_t window = static_cast<size_t>(c.workers);
    size_t handedOut = 0;
    size_t taken = 0;  // finished and taken in order
    int64_t inFlight = 0;
    bool stopping = false;
    while (taken < handedOut || (!stopping && handedOut < jobs.count)) {
      // hand out what the window and the memory allow; the first in flight always goes
      while (!stopping && handedOut < jobs.count && handedOut < taken + window) {
        int64_t weight = jobs.weight ? jobs.weight(jobs.context, handedOut) : 0;
        if (handedOut > taken && inFlight + weight > BYTES_IN_FLIGHT) break;
        JobSlot& slot = c.slots[handedOut % window];
        if (!platform::createSemaphore(&slot.turnGiven, 0)) {
          // without a turn to wait for, the job can't be held back: it runs when all before it are taken
          if (handedOut > taken) break;
        }
        slot.job = handedOut;
        slot.weight = weight;
        slot.text.clear();
        slot.textLost = false;
        slot.done.store(0);
        slot.turn.store(TURN_WAITING);
        slot.turnAsked = slot.turnPosted = false;
        if (!slot.turnGiven.handle) {
          slot.turn.store(TURN_GIVEN);
          slot.turnAsked = slot.turnPosted = true;
        }
        inFlight += weight;
        ++handedOut;
        platform::postSemaphore(&c.work);
      }
      JobSlot& first = c.slots[taken % window];
      giveTurn(&first, stopping ? TURN_REFUSED : TURN_GIVEN);
      waitDone(&c, &first);
      if (!stopping) printHeld(first);
      if (!stopping && !jobs.finish(jobs.context, taken, first.status)) {
        stopping = true;
        // the jobs after it put nothing in place
        for (size_t k = taken + 1; k < handedOut; ++k) giveTurn(&c.slots[k % window], TURN_REFUSED);
      }
      platform::destroySemaphore(&first.turnGiven);
      inFlight -= first.weight;
      ++taken;
    }
  }
  c.quit.store(true);
  for (int t = 0; t < started; ++t) platform::postSemaphore(&c.work);
  for (int t = 0; t < started; ++t) platform::joinThread(&threads[t]);
  platform::destroySemaphore(&c.work);
  platform::destroySemaphore(&c.finished);
  platform::destroySemaphore(&c.cores);
  return ran;
}
