// A source that another program cuts short while the tool reads it: status 8
// at once, at whatever stage the cut comes, and no output.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "shared/protocol.h"
#include "tests/rotate/notify_listener.h"
#include "tests/rotate/rotate_fixtures.h"

using namespace rotatetest;

namespace {

constexpr int64_t WINDOW = 4343;
constexpr int PAGES = 20000;

// About 10 MB: mapped rather than read, and enough objects past the cut
// that a scan over its zeros per object would run for minutes.
std::string largeSource() {
  std::vector<Obj> objects = {catalog()};
  std::string kids;
  const std::string filler(480, 'f');
  for (int k = 0; k < PAGES; ++k) {
    objects.push_back({3 + k, "<< /Type /Page /Parent 2 0 R /Filler (" + filler + ") >>"});
    kids += std::to_string(3 + k) + " 0 R ";
  }
  objects.push_back(pageTree(kids, PAGES));
  return sourcePdf(objects);
}

// rotateFile in a child process, the source cut to a third of its length
// when the notification cut arrives: the status, or -1 when the child had
// not ended after the deadline.
int rotateCutAt(const RotateFolder& folder, std::pair<int, int> cut, size_t length) {
  const std::string source = folder.path("in.pdf");
  // the child is forked while this process has one thread: a fork beside the
  // listener's thread can leave the child a lock that nobody frees
  int ready[2];
  if (pipe(ready) != 0) return -3;
  pid_t child = fork();
  if (child == 0) {
    char go;
    close(ready[1]);
    if (read(ready[0], &go, 1) != 1) _exit(99);
    frontEndWindow = WINDOW;
    _exit(rotate("in.pdf", "out.pdf", {"/r90"}));
  }
  close(ready[0]);
  bool done = false;
  NotifyListener listener(WINDOW, 0, [&](std::pair<int, int> note) {
    if (note == cut && !done) {
      done = truncate(source.c_str(), static_cast<off_t>(length / 3)) == 0;
    }
  });
  const bool started = write(ready[1], "g", 1) == 1;
  close(ready[1]);
  if (!started) return -3;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int wait = 0;
  while (waitpid(child, &wait, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &wait, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(done) << "no cut at " << cut.first << " " << cut.second;
  return WIFEXITED(wait) ? WEXITSTATUS(wait) : -2;
}

TEST(SourceCut, EveryStageEndsAtOnceWithCantRead) {
  const std::string source = largeSource();
  const std::pair<int, int> stages[] = {
      {3040, 2},  // before the cross-reference is read
      {3010, 2},  // before the page walk
      {3010, 3},  // before the rotations are read
      {3010, 4},  // before the page options
      {3010, 5},  // as the output begins
      {3010, 50}, // halfway through the output
  };
  for (const auto& stage : stages) {
    RotateFolder folder;
    folder.write("in.pdf", source);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(STATUS_CANT_READ, rotateCutAt(folder, stage, source.size())) << stage.first << " " << stage.second;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << stage.second;
    EXPECT_EQ(std::vector<std::string>{"in.pdf"}, folder.names()) << stage.first << " " << stage.second;
  }
}

}  // namespace
