// The update (/i) under every failed allocation, into a new file and in
// place: each run ends with a status and either a rotated file or the files
// as they were, never a part of an update.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shared/protocol.h"
#include "tests/modern/modern_fixtures.h"
#include "tests/rotate/rotate_fixtures.h"
#include "tool/link/run_flags.h"

using fixture::Layout;
using fixture::Object;
using rotatetest::RotateFolder;
using rotatetest::haveTools;
using rotatetest::rotations;

namespace {

// Holds the global updateSwitch on for one scope. An ASSERT returns from the test body at once, so
// the destructor is what puts the flag back for later tests in the same process.
struct UpdateSwitch {
  UpdateSwitch() { updateSwitch = true; }
  ~UpdateSwitch() { updateSwitch = false; }
};

TEST(UpdateWriter, EveryFailedAllocationEndsWithErrorOrARotatedFile) {
  std::vector<Object> objects = fixture::pageDocument(3, " /Rotate 90", true, true);
  objects.push_back({9, "<< /Title (t) >>", true});
  Layout layout;
  layout.infoNumber = 9;
  const std::string source = fixture::build(objects, layout).bytes;
  UpdateSwitch update;
  for (const bool inPlace : {false, true}) {
    RotateFolder folder;
    folder.write("in.pdf", source);
    const std::string output = folder.path(inPlace ? "in.pdf" : "out.pdf");
    // The undisturbed run comes first: its count of allocation calls sets how far n has to go.
    platform::failAllocationAfter(0);
    ASSERT_EQ(rotatetest::rotate(folder.path("in.pdf"), output, {"/p2", "/r90"}), STATUS_COMPLETED);
    const long allocations = platform::allocationCalls();
    for (long n = 1; n <= allocations; ++n) {
      // A completed in-place run has changed in.pdf, and an out.pdf from the previous n could pass
      // for this run's output, so both are reset. Removing an absent out.pdf is no error.
      folder.write("in.pdf", source);
      std::filesystem::remove(folder.path("out.pdf"));
      platform::failAllocationAfter(n);
      int status = rotatetest::rotate(folder.path("in.pdf"), output, {"/p2", "/r90"});
      platform::failAllocationAfter(0);
      ASSERT_TRUE(status == STATUS_COMPLETED || status == STATUS_ERROR) << inPlace << " " << n << ": " << status;
      const std::string written = folder.read(inPlace ? "in.pdf" : "out.pdf");
      if (status == STATUS_COMPLETED) {
        // An update only appends, so the source must be an exact prefix of a longer file.
        EXPECT_EQ(written.substr(0, source.size()), source) << n;
        EXPECT_GT(written.size(), source.size()) << n;
        if (haveTools()) {
          // Every page starts at 90 and only page 2 is turned by 90 more, which gives 180.
          EXPECT_EQ(rotations(output), std::vector<int>({90, 180, 90})) << n;
        }
      } else {
        EXPECT_EQ(folder.read("in.pdf"), source) << n;
      }
      // Two names are right only for a completed run into a new file; a leftover temporary file
      // would raise the count.
      EXPECT_EQ(folder.names().size(), status == STATUS_COMPLETED && !inPlace ? 2u : 1u) << inPlace << " " << n;
    }
  }
}

}  // namespace
