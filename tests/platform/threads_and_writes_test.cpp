// Jobs spread over threads, semaphores between them, writes of many pieces,
// reserved room given back and room for open files made ahead.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

// One counter for each job. They are atomic because workers raise them from several threads, and
// the vector gets its full size at once because atomics can't be moved by later growth.
struct Counts {
  std::vector<std::atomic<int>> runs;
  explicit Counts(size_t n) : runs(n) {}
};

void countRun(void* context, size_t k) { static_cast<Counts*>(context)->runs[k].fetch_add(1); }

TEST(Parallel, EveryJobRunsExactlyOnce) {
  // No jobs at all must call nothing, and 1 or 7 jobs with 64 workers leave most workers without
  // one.
  const size_t counts[] = {0, 1, 7, 1000};
  const int workers[] = {1, 4, 64};
  for (size_t count : counts) {
    for (int w : workers) {
      Counts c(count);
      platform::runParallel(count, w, countRun, &c);
      for (size_t k = 0; k < count; ++k) EXPECT_EQ(c.runs[k].load(), 1) << count << " jobs, " << w << " workers, job " << k;
    }
  }
}

// rounds is a plain int: the semaphores order its use, since the thread changes it between ping
// and pong and the test reads it only after pong.
struct Relay {
  platform::Semaphore ping, pong;
  int rounds = 0;
};

void answer(void* context) {
  Relay* r = static_cast<Relay*>(context);
  // The count must equal the test's own loop; with more rounds here the thread would wait for a
  // ping that never comes and the join would hang.
  for (int i = 0; i < 1000; ++i) {
    platform::waitSemaphore(&r->ping);
    ++r->rounds;
    platform::postSemaphore(&r->pong);
  }
}

TEST(Threads, SemaphoresHandTurnsBackAndForth) {
  Relay r;
  // Both start at 0, so the thread blocks until the first ping and the test until the first pong.
  ASSERT_TRUE(platform::createSemaphore(&r.ping, 0));
  ASSERT_TRUE(platform::createSemaphore(&r.pong, 0));
  platform::Thread thread;
  ASSERT_TRUE(platform::startThread(&thread, answer, &r));
  for (int i = 0; i < 1000; ++i) {
    platform::postSemaphore(&r.ping);
    platform::waitSemaphore(&r.pong);
    ASSERT_EQ(r.rounds, i + 1);
  }
  // The thread uses both semaphores, so it has to end before they are destroyed.
  platform::joinThread(&thread);
  EXPECT_FALSE(thread.running);
  platform::destroySemaphore(&r.ping);
  platform::destroySemaphore(&r.pong);
}

std::string tempPath() {
  char path[] = "/tmp/orvane-spans-XXXXXX";
  // mkstemp creates the file as well as choosing its name, so an empty file stands at the path
  // until the output is committed; the test unlinks it.
  int fd = mkstemp(path);
  close(fd);
  return path;
}

std::string fileText(const std::string& path) {
  std::string text;
  FILE* f = std::fopen(path.c_str(), "rb");
  for (int c; f && (c = std::fgetc(f)) != EOF;) text.push_back(static_cast<char>(c));
  if (f) std::fclose(f);
  return text;
}

// The temporary-file door is the only one that opens for writing; the
// file takes its name when committed.
struct OutputFile {
  explicit OutputFile(const std::string& path) : path(path) {
    EXPECT_TRUE(platform::createTemporaryBeside(path.c_str(), temp, sizeof temp, &file));
  }
  bool commit() { return platform::commitTemporary(&file, temp, path.c_str(), false); }
  std::string path;
  char temp[512];
  platform::File file;
};

TEST(WriteSpans, PiecesOfEverySizeComeOutInOrder) {
  // more pieces than one system call takes, empty ones among them, and large ones
  std::vector<std::string> pieces;
  // Every seventh piece is empty and the others have 0 to 49 bytes; the letter changes from piece
  // to piece, so swapped pieces show in the comparison.
  for (int i = 0; i < 3000; ++i) pieces.push_back(std::string(i % 7 == 0 ? 0 : i % 50, char('a' + i % 26)));
  pieces.push_back(std::string(3 << 20, 'L'));
  pieces.push_back("end");
  std::vector<platform::WriteSpan> spans;
  std::string expected;
  for (const std::string& p : pieces) {
    // The spans only point at the text, so pieces must not grow or change from here until the
    // write is done.
    spans.push_back({p.data(), p.size()});
    expected += p;
  }
  std::string path = tempPath();
  OutputFile output(path);
  platform::File file = output.file;
  ASSERT_TRUE(platform::writeSpans(file, spans.data(), spans.size()));
  // No spans and a null pointer count as success and add nothing to the file.
  ASSERT_TRUE(platform::writeSpans(file, nullptr, 0));
  ASSERT_TRUE(output.commit());
  EXPECT_EQ(fileText(path), expected);
  unlink(path.c_str());
}

TEST(ReservedSpace, LengthStaysAndTheRestIsGivenBack) {
  std::string path = tempPath();
  OutputFile output(path);
  platform::File file = output.file;
  // A file system may refuse to reserve; the result only decides whether the allocated blocks are
  // checked below.
  bool reserved = platform::reserveFileSpace(file, 8 << 20);
  ASSERT_TRUE(platform::writeBytes(file, "written", 7));
  EXPECT_EQ(platform::fileLength(file), 7);
  ASSERT_TRUE(platform::releaseUnusedSpace(file, 7));
  ASSERT_TRUE(output.commit());
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 7);
  // no more than a few blocks stay allocated
  if (reserved) {
    // st_blocks counts units of 512 bytes: of the 8 MiB reserved, less than 1 MiB may remain.
    EXPECT_LT(st.st_blocks * 512, 1 << 20);
  }
  EXPECT_EQ(fileText(path), "written");
  unlink(path.c_str());
}

// The slots of the process's table of open files, as Linux shows them (0 elsewhere).
int openFileSlots() {
  std::ifstream status("/proc/self/status");
  std::string key;
  int value = 0;
  while (status >> key)
    if (key == "FDSize:" && status >> value) return value;
  return 0;
}

TEST(OpenFiles, RoomIsMadeAheadAndNoFileStaysOpen) {
  if (openFileSlots() == 0) GTEST_SKIP() << "no table of open files to read";
  // dup takes the lowest free number, so a file left open by the calls below would make the later
  // dup return another one.
  const int next = dup(0);
  ASSERT_GE(next, 0);
  close(next);
  // The second count is ten above the limit: the table need not grow that far, but still no file
  // may stay open.
  for (int count : {700, platform::openFileLimit() + 10}) {
    platform::makeRoomForOpenFiles(count);
    if (count <= platform::openFileLimit()) {
      EXPECT_GE(openFileSlots(), count);
    }
    const int after = dup(0);
    EXPECT_EQ(after, next) << count;
    close(after);
  }
}

}  // namespace
