// Whole runs of the tool in-process: every allocation of a run made to fail
// in turn ends the run with STATUS_ERROR or with the file rotated, never
// with anything else, and the source is never touched.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "driver_test_support.h"
#include "shared/protocol.h"
#include "tool/driver/tool_entry.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int runWith(std::vector<std::string> args, std::string* printed) {
  args.insert(args.begin(), "OrvaneC");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  displayFlag = true;
  japaneseMessages = false;
  frontEndWindow = 0;
  int status = 0;
  *printed = printedBy([&] { status = runTool(static_cast<int>(argv.size()), argv.data()); });
  return status;
}

std::string sample() {
  return readFile((std::filesystem::path(__FILE__).parent_path() / "../../samples/sample.pdf").string());
}

TEST(ToolEntry, EveryFailedAllocationEndsWithErrorOrARotatedFile) {
  ScratchFolder folder;
  setenv("SOURCE_DATE_EPOCH", "1700000000", 1);  // the same output bytes on every run
  const std::string source = sample();
  ASSERT_FALSE(source.empty());
  folder.write("a.pdf", source);
  folder.write("b.pdf", source);
  folder.write("opts", "*.pdf\n/p1\n/r90\n");

  std::string printed;
  platform::failAllocationAfter(0);
  ASSERT_EQ(runWith({"opts"}, &printed), STATUS_COMPLETED) << printed;
  const long allocations = platform::allocationCalls();
  const std::string rotated = readFile(folder.path("a-r.pdf"));
  ASSERT_FALSE(rotated.empty());

  for (long n = 1; n <= allocations; ++n) {
    std::filesystem::remove(folder.path("a-r.pdf"));
    std::filesystem::remove(folder.path("b-r.pdf"));
    platform::failAllocationAfter(n);
    int status = runWith({"opts"}, &printed);
    platform::failAllocationAfter(0);
    ASSERT_TRUE(status == STATUS_ERROR || status == STATUS_COMPLETED) << n << ": " << status;
    EXPECT_EQ(printed.substr(printed.rfind('\n', printed.size() - 2)), status ? "\nError\n" : "\nCompleted\n");
    // an allocation the tool can do without must not change the output
    if (status == STATUS_COMPLETED) {
      EXPECT_EQ(readFile(folder.path("a-r.pdf")), rotated) << "allocation " << n;
    }
    EXPECT_EQ(readFile(folder.path("a.pdf")), source) << n;
    // nothing half-written is left beside the sources
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      EXPECT_TRUE(entry.path().filename().string().find("orvane") == std::string::npos) << entry.path();
    }
  }
}

// The window is known before any memory is obtained, so even a run that gets
// none ends with the final notification.
TEST(ToolEntry, FrontEndRunWithoutMemoryStillEndsWithTheFinalNotification) {
  ScratchFolder folder;
  folder.write("77-TMP", "\"a.pdf\" /r90");
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", "77-SOCK");
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  std::vector<unsigned char> received;
  std::thread window([&] {
    int fd = accept(listener, nullptr, nullptr);
    unsigned char byte;
    while (recv(fd, &byte, 1, 0) == 1) {
      received.push_back(byte);
      if (received.size() % 8 == 0) send(fd, "\x01", 1, 0);
    }
    close(fd);
  });
  std::string printed;
  platform::failAllocationAfter(1);
  int status = runWith({"/w77-TMP"}, &printed);
  platform::failAllocationAfter(0);
  window.join();
  close(listener);
  EXPECT_EQ(status, STATUS_ERROR);
  EXPECT_EQ(printed, "");
  // one record: NOTIFY_DONE (3020) with 10, both little-endian int32
  EXPECT_EQ(received, (std::vector<unsigned char>{0xCC, 0x0B, 0, 0, 10, 0, 0, 0}));
}

TEST(ToolEntry, UsageOnlyRunsLeaveTheFlagsAndSendNothing) {
  ScratchFolder folder;
  std::string printed;
  EXPECT_EQ(runWith({}, &printed), STATUS_COMPLETED);
  EXPECT_EQ(printed.rfind("*** OrvaneC Ver 0.80    Rotate PDF Pages\n\nOrvaneC XXX.pdf", 0), 0u);
  EXPECT_EQ(runWith({"/n"}, &printed), STATUS_BAD_PARAMETER);
  EXPECT_EQ(printed, "");
}

}  // namespace
