// Where the output may go: flushed to disk only when it replaces its source,
// and a failing flush keeps the source as it was.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "shared/protocol.h"
#include "tests/rotate/rotate_fixtures.h"

using namespace rotatetest;

namespace {

std::string onePage() { return sourcePdf({catalog(), pageTree("3 0 R", 1), {3, "<< /Type /Page /Parent 2 0 R >>"}}); }

TEST(OutputPlace, FlushedOnlyWhenItReplacesTheSource) {
  struct Case {
    const char* output;
    bool replacesSource;
  } cases[] = {{"in.pdf", true}, {"./in.pdf", true}, {"hard-link.pdf", true}, {"out.pdf", false},
               {"older.pdf", false}};
  for (const Case& c : cases) {
    RotateFolder folder;
    auto prepare = [&folder] {
      folder.write("in.pdf", onePage());
      folder.write("older.pdf", "an older output");
      std::filesystem::remove(folder.path("hard-link.pdf"));
      std::filesystem::create_hard_link(folder.path("in.pdf"), folder.path("hard-link.pdf"));
    };
    prepare();
    platform::failFlushes(false);
    EXPECT_EQ(STATUS_COMPLETED, rotate("in.pdf", c.output, {"/r90"})) << c.output;
    EXPECT_EQ(c.replacesSource, platform::flushCalls() > 0) << c.output;
    EXPECT_NE(std::string::npos, folder.read(c.output).find("/Rotate 90")) << c.output;

    // the same output when the disk refuses the flush: nothing changes
    prepare();
    std::vector<std::string> before = folder.names();
    platform::failFlushes(true);
    int status = rotate("in.pdf", c.output, {"/r90"});
    platform::failFlushes(false);
    if (c.replacesSource) {
      EXPECT_EQ(STATUS_CANT_WRITE, status) << c.output;
      EXPECT_EQ(onePage(), folder.read("in.pdf")) << c.output;
      EXPECT_EQ(before, folder.names()) << c.output;
    } else {
      EXPECT_EQ(STATUS_COMPLETED, status) << c.output;
    }
  }
}

}  // namespace
