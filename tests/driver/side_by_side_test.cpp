// Files rotated side by side: texts, outputs and results in the batch's
// order whatever order the jobs end in, and nothing after a stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "shared/protocol.h"
#include "tool/driver/side_by_side.h"
#include "tool/link/output_turn.h"

namespace {

struct Script {
  size_t count = 0;
  size_t breakAt = SIZE_MAX;  // this job answers STATUS_BREAK before its output
  std::mutex lock;
  std::vector<size_t> placed;    // outputs put in place, in the order they went
  std::vector<size_t> finished;  // results taken
  std::vector<int> statuses;
  std::atomic<int> running{0};
  std::atomic<int> mostRunning{0};
  bool keeps = false;           // jobs not a multiple of 3 keep their placings for the batch
  std::vector<size_t> dropped;  // kept placings let go, placed or not
  std::vector<size_t> begun;    // jobs in the order they began
};

struct Placing {
  Script* script;
  size_t job;
};

bool recordPlacing(void* context) {
  Placing* placing = static_cast<Placing*>(context);
  std::lock_guard<std::mutex> hold(placing->script->lock);
  placing->script->placed.push_back(placing->job);
  return true;
}

void dropPlacing(void* context) {
  Placing* placing = static_cast<Placing*>(context);
  {
    std::lock_guard<std::mutex> hold(placing->script->lock);
    placing->script->dropped.push_back(placing->job);
  }
  delete placing;
}

int scriptedJob(void* context, size_t k) {
  Script* s = static_cast<Script*>(context);
  {
    std::lock_guard<std::mutex> hold(s->lock);
    s->begun.push_back(k);
  }
  int now = ++s->running;
  for (int most = s->mostRunning.load(); now > most && !s->mostRunning.compare_exchange_weak(most, now);) {
  }
  std::string line = "job " + std::to_string(k) + "\n";
  platform::consoleWrite(line.data(), line.size());
  platform::consoleFlush();
  // the later jobs end first
  std::this_thread::sleep_for(std::chrono::microseconds(200 * ((s->count - k) % 7)));
  platform::consoleWritePath("path\n", 5);
  --s->running;
  if (k == s->breakAt) return STATUS_BREAK;
  if (s->keeps && k % 3 != 0 && outputTurnKeeps()) {
    keepOutputForTurn(recordPlacing, dropPlacing, new Placing{s, k});
    return STATUS_COMPLETED;
  }
  Placing placing{s, k};
  int placed = placeOutputInTurn(recordPlacing, &placing);
  if (placed == OUTPUT_TURN_REFUSED) return STATUS_BREAK;
  EXPECT_EQ(placed, 1);
  return k % 5 == 3 ? STATUS_ERROR : STATUS_COMPLETED;
}

void takeResult(void* context, size_t k, int status) {
  Script* s = static_cast<Script*>(context);
  s->finished.push_back(k);
  s->statuses.push_back(status);
}

int settleKept(void*, size_t k, int placed) {
  std::string line = "settled " + std::to_string(k) + "\n";
  platform::consoleWrite(line.data(), line.size());
  if (placed == OUTPUT_TURN_REFUSED) return STATUS_BREAK;
  EXPECT_EQ(placed, 1);
  return k % 5 == 3 ? STATUS_ERROR : STATUS_COMPLETED;
}

int64_t smallWeight(void*, size_t) { return 1000; }

std::string expectedText(size_t upTo, size_t breakAt, bool keeps) {
  std::string text;
  for (size_t k = 0; k < upTo; ++k) {
    text += "job " + std::to_string(k) + "\npath\n";
    if (keeps && k % 3 != 0 && k != breakAt) text += "settled " + std::to_string(k) + "\n";
  }
  return text;
}

// Jobs that keep their placings (the batch puts them in place after the job
// has ended) mixed with jobs that wait for their turn: one order for all, and
// every kept placing dropped once, also those refused after a stop.
TEST(SideBySide, OrderOfTextsOutputsAndResults) {
  if (sideBySideWorkers(40) < 2) GTEST_SKIP() << "one processor";
  struct Case {
    size_t count;
    size_t breakAt;
    size_t printed;  // jobs whose texts and results are taken
    bool keeps;
  } cases[] = {{40, SIZE_MAX, 40, false}, {3, SIZE_MAX, 3, false}, {40, 17, 18, false}, {40, 0, 1, false},
               {300, SIZE_MAX, 300, true}, {300, 170, 171, true}, {3, SIZE_MAX, 3, true}};
  for (const Case& c : cases) {
    Script script;
    script.count = c.count;
    script.breakAt = c.breakAt;
    script.keeps = c.keeps;
    SideBySideJobs jobs{c.count, scriptedJob, smallWeight, takeResult, &script, STATUS_BREAK,
                        c.keeps ? settleKept : nullptr};
    testing::internal::CaptureStdout();
    EXPECT_TRUE(runSideBySide(jobs));
    std::fflush(stdout);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, expectedText(c.printed, c.breakAt, c.keeps)) << c.breakAt;
    // those before the stop, and those after it that had begun, each once and in order
    std::vector<size_t> kept;
    for (size_t k = 0; k < c.count && c.keeps; ++k)
      if (k % 3 != 0 && k != c.breakAt && (k < c.breakAt || kept.size() < script.dropped.size())) kept.push_back(k);
    EXPECT_EQ(script.dropped, kept);
    std::vector<size_t> inOrder;
    for (size_t k = 0; k < c.printed; ++k) inOrder.push_back(k);
    EXPECT_EQ(script.finished, inOrder);
    // no output after the stopped job's goes in place, and those before go in order
    inOrder.resize(c.breakAt < c.count ? c.breakAt : c.count);
    EXPECT_EQ(script.placed, inOrder) << c.breakAt;
    for (size_t k = 0; k < script.statuses.size(); ++k)
      EXPECT_EQ(script.statuses[k], k == c.breakAt ? STATUS_BREAK : k % 5 == 3 ? STATUS_ERROR : STATUS_COMPLETED);
    EXPECT_LE(script.mostRunning.load(), platform::processorCount());
  }
}

// Two jobs far down the batch are expected to take most of its work: they
// begin before job 0, and the texts, outputs and results keep the batch's
// order, with or without a stop before them.
int64_t twoLargeJobs(void*, size_t k) { return k == 299 ? 2000000000 : k == 250 ? 1000000000 : 1; }

TEST(SideBySide, TheLargestJobsBeginFirstAndEverythingElseKeepsItsOrder) {
  if (sideBySideWorkers(300) < 2) GTEST_SKIP() << "one processor";
  for (size_t breakAt : {SIZE_MAX, size_t(170)}) {
    Script script;
    script.count = 300;
    script.breakAt = breakAt;
    script.keeps = true;
    SideBySideJobs jobs{300, scriptedJob, smallWeight, takeResult, &script, STATUS_BREAK, settleKept, twoLargeJobs};
    testing::internal::CaptureStdout();
    EXPECT_TRUE(runSideBySide(jobs));
    std::fflush(stdout);
    const size_t printed = breakAt < 300 ? breakAt + 1 : 300;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expectedText(printed, breakAt, true)) << breakAt;
    ASSERT_GE(script.begun.size(), 2u);
    EXPECT_EQ(std::min(script.begun[0], script.begun[1]), 250u);
    EXPECT_EQ(std::max(script.begun[0], script.begun[1]), 299u);
    std::vector<size_t> inOrder;
    for (size_t k = 0; k < printed; ++k) inOrder.push_back(k);
    EXPECT_EQ(script.finished, inOrder);
    inOrder.resize(breakAt < 300 ? breakAt : 300);
    EXPECT_EQ(script.placed, inOrder);
    // every kept placing of a job that began dropped once, in the batch's order: the two large ones too
    std::vector<size_t> kept;
    for (size_t k : script.begun)
      if (k % 3 != 0 && k != breakAt) kept.push_back(k);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(script.dropped, kept);
  }
}

}  // namespace
