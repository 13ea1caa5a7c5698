#include "tool/driver/side_by_side.h"

#include <atomic>
#include <cstring>

#include "platform/block.h"
#include "platform/platform.h"
#include "tool/link/output_turn.h"

namespace {

// Files that wait for their outputs' turn do so on threads of their own, not
// on the cores: up to this many in flight, and as many running as there are cores.
constexpr int MOST_WORKERS = 48;
constexpr int WORKERS_PER_CORE = 3;
// A file whose output the batch keeps ends without waiting for its turn: a
// worker for each core is enough, and a few more for those that wait (an
// update's); each more costs its own heap's memory.
constexpr int WAITING_WORKERS = 2;
// One slow file holds back every later output: the files behind it go on, up
// to this many in flight, each holding its output's open file and its text.
constexpr int MOST_IN_FLIGHT = 1024;
// room for the files each worker opens besides the kept outputs
constexpr int FILES_OF_A_WORKER = 4;
constexpr int FILES_OF_THE_PROCESS = 32;
// A large file on its own already keeps every core busy; sources up to this
// much in flight keep the memory of a batch of large files near one file's.
constexpr int64_t BYTES_IN_FLIGHT = int64_t(256) << 20;
// A whole file's rotation runs on a worker: the stack of a main thread.
constexpr size_t WORKER_STACK = size_t(8) << 20;

struct Coordinator;

// One job in flight. Its console text is held as records: the kind
// (platform::ConsoleKind) in a byte, the length, the bytes.
struct JobSlot {
  Coordinator* owner = nullptr;
  size_t job = 0;
  int64_t weight = 0;
  ByteBuffer text;
  bool textLost = false;
  int status = 0;
  std::atomic<int> done{0};
  // the job's output, handed to the coordinator to be put in place in its turn
  OutputPlacing place = nullptr;
  void* placeContext = nullptr;
  std::atomic<int> placeAsked{0};
  int placeResult = 0;
  platform::Semaphore placed;
  bool coreHeld = false;  // by the worker: it runs on one of the cores
  // the job's output kept for its turn, placed and dropped by the coordinator
  OutputPlacing keptPlace = nullptr;
  OutputDropping keptDrop = nullptr;
  void* keptContext = nullptr;
};

struct Coordinator {
  const SideBySideJobs* jobs;
  JobSlot slots[MOST_IN_FLIGHT];
  size_t window = 0;
  // the jobs in the order they are handed out, and whether each went
  Array<size_t> queue;
  Array<uint8_t> handed;
  // the jobs that begin before the others, in that order
  Array<size_t> first;
  size_t firstCount = 0;
  std::atomic<size_t> taken{0};  // of the queue, by the workers
  std::atomic<bool> quit{false};
  platform::Semaphore work;    // a job handed out, or the end
  platform::Semaphore events;  // a job asked for its output's turn, or ended
  platform::Semaphore cores;   // one count for each core not running a job
};

void holdText(void* context, const char* text, size_t length, platform::ConsoleKind kind) {
  JobSlot* slot = static_cast<JobSlot*>(context);
  uint8_t kindByte = static_cast<uint8_t>(kind);
  if (slot->textLost || !slot->text.append(&kindByte, 1) || !slot->text.append(&length, sizeof length) ||
      !slot->text.append(text, length))
    slot->textLost = true;
}

void leaveCore(JobSlot* slot) {
  if (!slot->coreHeld) return;
  slot->coreHeld = false;
  platform::postSemaphore(&slot->owner->cores);
}

// The coordinator puts the outputs in place one after another, so that no
// file waits for another's thread to wake: a rename each is all it does.
int placeInTurn(void* context, OutputPlacing place, void* placeContext) {
  JobSlot* slot = static_cast<JobSlot*>(context);
  slot->place = place;
  slot->placeContext = placeContext;
  // the core goes to another file meanwhile
  leaveCore(slot);
  slot->placeAsked.store(1);
  platform::postSemaphore(&slot->owner->events);
  platform::waitSemaphore(&slot->placed);
  return slot->placeResult;
}

void keepInTurn(void* context, OutputPlacing place, OutputDropping drop, void* placeContext) {
  JobSlot* slot = static_cast<JobSlot*>(context);
  slot->keptPlace = place;
  slot->keptDrop = drop;
  slot->keptContext = placeContext;
}

void workerMain(void* context) {
  Coordinator* c = static_cast<Coordinator*>(context);
  // a cut in a file of another worker is none of this one's files'
  platform::separateMappingSign();
  for (;;) {
    platform::waitSemaphore(&c->work);
    if (c->quit.load()) return;
    const size_t k = c->queue[c->taken.fetch_add(1)];
    JobSlot* slot = &c->slots[k % c->window];
    platform::waitSemaphore(&c->cores);
    slot->coreHeld = true;
    platform::redirectConsole(holdText, slot);
    setOutputTurn(placeInTurn, slot, c->jobs->settle ? keepInTurn : nullptr);
    slot->status = c->jobs->run(c->jobs->context, k);
    setOutputTurn(nullptr, nullptr);
    platform::redirectConsole(nullptr, nullptr);
    leaveCore(slot);
    slot->done.store(1);
    platform::postSemaphore(&c->events);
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
    switch (kind) {
      case platform::CONSOLE_PATH: platform::consoleWritePath(text, length); break;
      case platform::CONSOLE_ERROR_TEXT: platform::consoleWriteError(text, length); break;
      case platform::CONSOLE_ERROR_PATH: platform::consoleWritePathError(text, length); break;
      default: platform::consoleWrite(text, length); break;
    }
    p += length;
  }
  platform::consoleFlush();
}

struct Semaphores {
  Coordinator* c;
  bool make(platform::Semaphore* semaphore, int count) { return platform::createSemaphore(semaphore, count); }
  ~Semaphores() {
    platform::destroySemaphore(&c->work);
    platform::destroySemaphore(&c->events);
    platform::destroySemaphore(&c->cores);
    for (JobSlot& slot : c->slots) platform::destroySemaphore(&slot.placed);
  }
};

// A kept output goes in place in its turn, or not after the stop; the job's
// status and the rest of its text follow from that.
void settleKept(const SideBySideJobs& jobs, JobSlot* slot, bool stopped) {
  const int placed = stopped ? OUTPUT_TURN_REFUSED : slot->keptPlace(slot->keptContext) ? 1 : 0;
  slot->keptDrop(slot->keptContext);
  slot->keptPlace = nullptr;
  platform::redirectConsole(holdText, slot);
  slot->status = jobs.settle(jobs.context, slot->job, placed);
  platform::redirectConsole(nullptr, nullptr);
}

}  // namespace

namespace {

int workersFor(size_t count, bool keeps) {
  if (platform::processorCount() < 2) return 1;
  int workers = keeps ? platform::processorCount() + WAITING_WORKERS : WORKERS_PER_CORE * platform::processorCount();
  if (workers > MOST_WORKERS) workers = MOST_WORKERS;
  if (static_cast<size_t>(workers) > count) workers = static_cast<int>(count);
  return workers;
}

// Jobs in flight: with kept outputs as many as the open files allow.
size_t windowFor(size_t count, int workers, bool keeps) {
  size_t window = static_cast<size_t>(workers);
  if (keeps) {
    const int room = platform::openFileLimit() - FILES_OF_THE_PROCESS - FILES_OF_A_WORKER * workers;
    if (room > workers) window = static_cast<size_t>(room < MOST_IN_FLIGHT ? room : MOST_IN_FLIGHT);
  }
  return window < count ? window : count;
}

}  // namespace

int sideBySideWorkers(size_t count) { return workersFor(count, false); }

void makeRoomForSideBySide(size_t count) {
  const int workers = workersFor(count, true);
  if (workers < 2) return;
  const size_t files = windowFor(count, workers, true) + FILES_OF_THE_PROCESS + FILES_OF_A_WORKER * workers;
  platform::makeRoomForOpenFiles(static_cast<int>(files));
}

namespace {

// A job expected to take more than a core's share of the whole batch divided
// by this begins first: started in its turn it could end after all the others.
constexpr int64_t PARTS_OF_A_CORES_SHARE = 2;

// The jobs of the first window expected to take longest, the largest first.
bool chooseFirstJobs(Coordinator* c) {
  const SideBySideJobs& jobs = *c->jobs;
  if (!jobs.work) return true;
  const int cores = platform::processorCount();
  int64_t total = 0;
  for (size_t k = 0; k < jobs.count; ++k) total += jobs.work(jobs.context, k);
  const int64_t large = total / cores / PARTS_OF_A_CORES_SHARE;
  if (!c->first.allocate(static_cast<size_t>(cores))) return false;
  for (size_t k = 0; k < c->window; ++k) {
    const int64_t work = jobs.work(jobs.context, k);
    if (work <= large) continue;
    // as many as there are cores, sorted by falling work: a larger one takes the smallest one's place
    size_t at = c->firstCount;
    if (at == c->first.count()) {
      if (jobs.work(jobs.context, c->first[at - 1]) >= work) continue;
      --at;
    } else {
      ++c->firstCount;
    }
    for (; at > 0 && jobs.work(jobs.context, c->first[at - 1]) < work; --at) c->first[at] = c->first[at - 1];
    c->first[at] = k;
  }
  return true;
}

// The jobs handed out, their outputs put in place and their texts printed,
// each stage in the jobs' order; after a stop the jobs never handed out are
// passed over.
void coordinate(Coordinator* c) {
  const SideBySideJobs& jobs = *c->jobs;
  size_t handedOut = 0;   // of the queue
  size_t nextInOrder = 0; // the first job not handed out, unless a later one went first
  size_t firstTaken = 0;  // of the jobs that go first
  size_t inFlightJobs = 0;
  size_t placedUpTo = 0;  // jobs whose outputs went in place, or that had none
  size_t taken = 0;       // jobs whose texts and results were taken
  int64_t inFlight = 0;
  bool stopped = false;   // the stage of the outputs met the job that stops the batch
  bool stopShown = false;
  for (;;) {
    // hand out what the window and the memory allow; the first in flight always goes
    while (!stopped && handedOut < jobs.count) {
      while (nextInOrder < jobs.count && c->handed[nextInOrder]) ++nextInOrder;
      const size_t job = firstTaken < c->firstCount ? c->first[firstTaken] : nextInOrder;
      // its slot is the job's of one window before until that job's results are taken
      if (job >= taken + c->window) break;
      int64_t weight = jobs.weight ? jobs.weight(jobs.context, job) : 0;
      if (inFlightJobs > 0 && inFlight + weight > BYTES_IN_FLIGHT) break;
      JobSlot& slot = c->slots[job % c->window];
      slot.job = job;
      slot.weight = weight;
      slot.text.clear();
      slot.textLost = false;
      slot.done.store(0);
      slot.placeAsked.store(0);
      slot.keptPlace = nullptr;
      inFlight += weight;
      ++inFlightJobs;
      c->handed[job] = 1;
      c->queue[handedOut++] = job;
      if (firstTaken < c->firstCount) ++firstTaken;
      platform::postSemaphore(&c->work);
    }
    bool moved = false;
    while (placedUpTo < jobs.count) {
      if (!c->handed[placedUpTo]) {
        if (!stopped) break;
        ++placedUpTo;
        moved = true;
        continue;
      }
      JobSlot& slot = c->slots[placedUpTo % c->window];
      if (slot.placeAsked.load()) {
        // after the stop no later output goes in place
        slot.placeResult = stopped ? OUTPUT_TURN_REFUSED : slot.place(slot.placeContext) ? 1 : 0;
        slot.placeAsked.store(0);
        platform::postSemaphore(&slot.placed);
      } else if (slot.done.load()) {
        if (slot.keptPlace) settleKept(jobs, &slot, stopped);
        if (slot.status == jobs.stopStatus) stopped = true;
      } else {
        break;
      }
      ++placedUpTo;
      moved = true;
    }
    while (taken < placedUpTo && (!c->handed[taken] || c->slots[taken % c->window].done.load())) {
      JobSlot& slot = c->slots[taken % c->window];
      // after the job that stopped the batch nothing more is shown
      if (c->handed[taken] && !stopShown) {
        printHeld(slot);
        jobs.finish(jobs.context, taken, slot.status);
        stopShown = slot.status == jobs.stopStatus;
      }
      if (c->handed[taken]) {
        inFlight -= slot.weight;
        --inFlightJobs;
      }
      ++taken;
      moved = true;
    }
    if (inFlightJobs == 0 && (stopped || taken == jobs.count)) return;
    if (!moved) platform::waitSemaphore(&c->events);
  }
}

struct Starting {
  Coordinator* c;
  platform::Thread threads[MOST_WORKERS];
  int wanted;
  int started;  // read by the caller once the starter has ended
};

void startWorkers(void* context) {
  Starting* starting = static_cast<Starting*>(context);
  while (starting->started < starting->wanted &&
         platform::startThread(&starting->threads[starting->started], workerMain, starting->c, WORKER_STACK))
    ++starting->started;
}

}  // namespace

bool runSideBySide(const SideBySideJobs& jobs) {
  Coordinator c;
  c.jobs = &jobs;
  const int wanted = workersFor(jobs.count, jobs.settle != nullptr);
  if (wanted < 2) return false;
  c.window = windowFor(jobs.count, wanted, jobs.settle != nullptr);
  if (!c.queue.allocate(jobs.count) || !c.handed.allocate(jobs.count, 0) || !chooseFirstJobs(&c)) return false;
  Semaphores semaphores{&c};
  if (!semaphores.make(&c.work, 0) || !semaphores.make(&c.events, 0) ||
      !semaphores.make(&c.cores, platform::processorCount()))
    return false;
  for (size_t w = 0; w < c.window; ++w) {
    c.slots[w].owner = &c;
    if (!c.slots[w].text.allocate(256) || !semaphores.make(&c.slots[w].placed, 0)) return false;
  }
  // the locale's character set is found once, before any worker prints
  (void)platform::pathCodePageIsShiftJis();
  // the first worker takes jobs while a thread of its own starts the others
  Starting starting{&c, {}, wanted, 0};
  if (platform::startThread(&starting.threads[0], workerMain, &c, WORKER_STACK)) starting.started = 1;
  platform::Thread starter;
  const bool starterRuns = starting.started == 1 && platform::startThread(&starter, startWorkers, &starting);
  if (starting.started > 0) coordinate(&c);
  if (starterRuns) platform::joinThread(&starter);
  c.quit.store(true);
  for (int t = 0; t < starting.started; ++t) platform::postSemaphore(&c.work);
  for (int t = 0; t < starting.started; ++t) platform::joinThread(&starting.threads[t]);
  return starting.started > 0;
}
