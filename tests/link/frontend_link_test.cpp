// The window-handle option and the stop file.
#include <gtest/gtest.h>

#include "tests/driver/driver_test_support.h"
#include "platform/path_text.h"
#include "tool/driver/window_option.h"
#include "tool/link/frontend_link.h"

namespace {

TEST(WindowOption, HandleIsTheNumberAtTheStart) {
  struct Case {
    const char* text;
    int64_t handle;
  } cases[] = {
      {"1312-TMP", 1312}, {"", 0}, {"TMP", 0}, {"  \t42x", 42}, {"+7-TMP", 7}, {"-7-TMP", -7},
      {"- 7", 0}, {"2147483647", 2147483647}, {"4294967295", -1},  // the 32-bit value of the text
  };
  for (const Case& c : cases) EXPECT_EQ(windowHandleOf(c.text), c.handle) << c.text;
  EXPECT_TRUE(isWindowOption("/w"));
  EXPECT_TRUE(isWindowOption("/w1312-TMP"));
  EXPECT_FALSE(isWindowOption("/W1312-TMP"));
  EXPECT_FALSE(isWindowOption("-w1312-TMP"));
  EXPECT_FALSE(isWindowOption("/work/report.pdf"));  // an absolute source on POSIX
  EXPECT_FALSE(isWindowOption("/w1312-TMP.PDF"));
}

TEST(WindowOption, OptionFileLiesInTheCurrentFolder) {
  ScratchFolder folder;
  char path[kPathBufferSize];
  ASSERT_TRUE(pathInCurrentFolder("1312-TMP", path, sizeof path));
  EXPECT_EQ(std::string(path), folder.path("1312-TMP"));
  ASSERT_TRUE(pathInCurrentFolder("", path, sizeof path));
  EXPECT_EQ(std::string(path), folder.path(""));  // "/w" alone names the folder itself, with its separator
  std::string tooLong(longestPath(), 'x');
  EXPECT_FALSE(pathInCurrentFolder(tooLong.c_str(), path, sizeof path));
  EXPECT_FALSE(pathInCurrentFolder("1312-TMP", path, 8));
}

TEST(StopFile, ARequestIsConsumedByThePollThatSeesIt) {
  ScratchFolder folder;
  ASSERT_TRUE(prepareStopPath());
  EXPECT_FALSE(stopRequested());
  folder.write("stop", "");
  EXPECT_TRUE(stopRequested());
  EXPECT_FALSE(folder.exists("stop"));
  EXPECT_FALSE(stopRequested());
  // a folder called stop is no request
  std::filesystem::create_directory(folder.path("stop"));
  EXPECT_FALSE(stopRequested());
}

// A console run neither deletes nor obeys a file called stop; a front-end
// run deletes one left from an earlier run and obeys the next.
TEST(StopFile, BelongsToFrontEndRuns) {
  ScratchFolder folder;
  folder.write("stop", "the user's notes");
  ASSERT_TRUE(prepareStopRequests(false));
  EXPECT_FALSE(stopRequested());
  std::ifstream kept(folder.path("stop"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's notes");
  ASSERT_TRUE(prepareStopRequests(true));
  EXPECT_FALSE(folder.exists("stop"));
  EXPECT_FALSE(stopRequested());
  folder.write("stop", "");
  EXPECT_TRUE(stopRequested());
}

}  // namespace
