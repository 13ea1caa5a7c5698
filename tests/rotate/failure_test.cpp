// What rotateFile does when it can't or must not finish: stops, damage,
// encryption, unwritable outputs, no memory. And what it tells the front end.
#include <gtest/gtest.h>

#include "shared/protocol.h"
#include "tests/rotate/notify_listener.h"
#include "tests/rotate/rotate_fixtures.h"
#include "tool/link/stop_poll.h"

using namespace rotatetest;

namespace {

constexpr int64_t WINDOW = 4242;

// Catalog 1, page 2 (the one rotated), page tree 3: N = 3.
std::vector<Obj> threeObjects() {
  return {{1, "<< /Type /Catalog /Pages 3 0 R >>"},
          {2, "<< /Type /Page /Parent 3 0 R >>"},
          {3, "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"}};
}

std::string rotatedThree() {
  return outputPdf(HEADER,
                   {{1, objectText({1, "<< /Type /Catalog /Pages 3 0 R >>"})},
                    {2, objectText({2, "<< /Type /Page /Parent 3 0 R /Rotate 90\n>>"})},
                    {3, objectText({3, "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"})}},
                   ExpectedTrailer{4, ""});
}

std::string withRoot3(std::vector<Obj> objects) {
  SourceOptions options;
  options.trailerEntries = "/Root 1 0 R";
  return sourcePdf(objects, options);
}

const std::vector<std::pair<int, int>> THREE_OBJECT_SEQUENCE = {
    {3040, 1}, {3010, 0}, {3040, 2}, {3010, 1}, {3010, 2}, {3010, 3}, {3010, 4},
    {3050, 1}, {3060, 1}, {3040, 3}, {3010, 5}, {3010, 36}, {3030, 68}, {3010, 68}, {3010, 100}};

TEST(FrontEndNotifications, SequenceOfOneFile) {
  RotateFolder folder;
  folder.write("in.pdf", withRoot3(threeObjects()));
  NotifyListener listener(WINDOW);
  ASSERT_EQ(STATUS_COMPLETED, rotate("in.pdf", "out.pdf", {"/r90"}));
  EXPECT_EQ(THREE_OBJECT_SEQUENCE, listener.finish());
  EXPECT_EQ(rotatedThree(), folder.read("out.pdf"));
}

// Cancel after each notification: the next poll ends the file with 100 and
// leaves nothing; after the last one no poll follows and the file completes.
TEST(StopRequest, AfterEveryNotification) {
  for (size_t k = 1; k <= THREE_OBJECT_SEQUENCE.size(); ++k) {
    RotateFolder folder;
    folder.write("in.pdf", withRoot3(threeObjects()));
    folder.write("out.pdf", "an older output");
    int status;
    {
      NotifyListener listener(WINDOW, k);
      status = rotate("in.pdf", "out.pdf", {"/r90"});
      listener.finish();
    }
    if (k < THREE_OBJECT_SEQUENCE.size()) {
      EXPECT_EQ(STATUS_BREAK, status) << k;
      EXPECT_EQ("an older output", folder.read("out.pdf")) << k;
      EXPECT_EQ((std::vector<std::string>{"in.pdf", "out.pdf"}), folder.names()) << k;
    } else {
      EXPECT_EQ(STATUS_COMPLETED, status);
      EXPECT_EQ(rotatedThree(), folder.read("out.pdf"));
      EXPECT_TRUE(folder.exists("stop"));  // left for the next poll
    }
  }
}

TEST(StopRequest, BeforeEachPageAndBeforeTheRebuild) {
  // two pages: the stop made after "3010:3" is seen before the first page;
  // a broken startxref adds the poll before the rebuild, right after "3010:1"
  struct Case {
    long long startxrefDelta;
    size_t stopAfter;
  } cases[] = {{0, 6}, {7, 4}};
  for (const Case& c : cases) {
    RotateFolder folder;
    SourceOptions options;
    options.startxrefDelta = c.startxrefDelta;
    folder.write("in.pdf", sourcePdf({catalog(), pageTree("3 0 R 4 0 R", 2), {3, "<< /Type /Page >>"},
                                      {4, "<< /Type /Page >>"}},
                                     options));
    NotifyListener listener(WINDOW, c.stopAfter);
    EXPECT_EQ(STATUS_BREAK, rotate("in.pdf", "out.pdf", {"/r90"}));
    auto received = listener.finish();
    EXPECT_EQ(c.stopAfter, received.size());
    EXPECT_FALSE(folder.exists("stop"));
    EXPECT_FALSE(folder.exists("out.pdf"));
  }
}

TEST(StopRequest, PresentWhenTheFileStarts) {
  RotateFolder folder;
  folder.write("in.pdf", withRoot3(threeObjects()));
  folder.write("stop", "");
  EXPECT_EQ(STATUS_BREAK, rotate("in.pdf", "out.pdf", {"/r90"}));
  EXPECT_EQ(std::vector<std::string>{"in.pdf"}, folder.names());
}

TEST(Rebuild, BrokenStartxrefIsRotatedAfterTheRebuild) {
  RotateFolder folder;
  std::vector<Obj> objects = {catalog(), pageTree("3 0 R", 1), {3, "<< /Type /Page /Parent 2 0 R >>"},
                              {4, "<< /Title (kept) >>"},
                              // stream data that holds an object header and "endobj"
                              {5, "<< /Length 21 >>\nstream\n1 0 obj\n(fake)\nendobj\nendstream"}};
  SourceOptions options;
  options.trailerEntries = "/Root 1 0 R /Info 4 0 R";
  options.startxrefDelta = -3;
  folder.write("in.pdf", sourcePdf(objects, options));
  ASSERT_EQ(STATUS_COMPLETED, rotate("in.pdf", "out.pdf", {"/r90"}));
  std::vector<std::pair<int, std::string>> expected;
  for (const Obj& o : objects) expected.push_back({o.number, objectText(o)});
  expected[2].second = objectText({3, "<< /Type /Page /Parent 2 0 R /Rotate 90\n>>"});
  // the old trailer still names the information dictionary
  expected[3].second = newInfo(4, "/Title (kept)\n");
  EXPECT_EQ(outputPdf(HEADER, expected, ExpectedTrailer{6, "4 0"}), folder.read("out.pdf"));
  if (haveQpdf()) {
    EXPECT_TRUE(qpdfAccepts(folder.path("out.pdf")));
  }
}

// Offsets that point into another object's bytes: the object's own header
// near them is taken; when the page tree can't be reached through them at
// all, the rebuild finds the objects.
TEST(Rebuild, WrongOffsetsInAReadableTable) {
  std::vector<Obj> objects = {catalog(), pageTree("3 0 R", 1), {3, "<< /Type /Page /Parent 2 0 R >>"}, {4, "(x)"}};
  std::string source = sourcePdf(objects);
  auto entryOf = [&](const char* header) {
    return entry(static_cast<long long>(source.find(header)), 0, 'n', "\r\n");
  };
  // object 4's entry points into object 3
  std::string oneWrong = source;
  oneWrong.replace(oneWrong.find(entryOf("4 0 obj")), 20, entry(static_cast<long long>(source.find("3 0 obj") + 2), 0, 'n', "\r\n"));
  // every offset two bytes early: the catalog can't be opened
  std::string allShifted = source;
  for (const char* header : {"1 0 obj", "2 0 obj", "3 0 obj", "4 0 obj"})
    allShifted.replace(allShifted.find(entryOf(header)), 20, entry(static_cast<long long>(source.find(header)) - 2, 0, 'n', "\r\n"));
  std::vector<std::pair<int, std::string>> all;
  for (const Obj& o : objects) all.push_back({o.number, objectText(o)});
  struct Case {
    const char* name;
    std::string source;
    std::string expected;
  } cases[] = {
      {"one entry wrong", oneWrong, outputPdf(HEADER, all, ExpectedTrailer{5, ""})},
      {"all shifted", allShifted, outputPdf(HEADER, all, ExpectedTrailer{5, ""})},
  };
  for (const Case& c : cases) {
    RotateFolder folder;
    folder.write("in.pdf", c.source);
    ASSERT_EQ(STATUS_COMPLETED, rotate("in.pdf", "out.pdf", {"/r0"})) << c.name;
    EXPECT_EQ(c.expected, folder.read("out.pdf")) << c.name;
  }
}

// Kids that can't be read show no page in viewers: the pages around them are
// turned, and the kids stay in /Kids as they stand. A kid listed at an offset
// where it does not stand is found by the rebuild.
TEST(PageTree, PagesAroundUnreadableKidsAreTurned) {
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
  std::vector<Obj> objects = {catalog(), pageTree("3 0 R 5 0 R 9 0 R 4 0 R", 2), {3, page}, {4, page},
                              {5, "[/not /a /dictionary]"}};
  std::string foreign = sourcePdf(objects);
  objects[1] = pageTree("3 0 R 4 0 R", 2);
  std::string misplaced = sourcePdf(objects);
  const std::string fourAt = entry(static_cast<long long>(misplaced.find("4 0 obj")), 0, 'n', "\r\n");
  misplaced.replace(misplaced.find(fourAt), 20, entry(static_cast<long long>(misplaced.find("5 0 obj")), 0, 'n', "\r\n"));
  for (const std::string& source : {foreign, misplaced}) {
    RotateFolder folder;
    folder.write("in.pdf", source);
    ASSERT_EQ(STATUS_COMPLETED, rotate("in.pdf", "out.pdf", {"/p2", "/r90"}));
    std::string out = folder.read("out.pdf");
    EXPECT_NE(out.find("4 0 obj\n" + page.substr(0, 52) + " /Rotate 90\n>>"), std::string::npos) << out;
    EXPECT_EQ(out.find("3 0 obj\n" + page + "\nendobj"), source.find("3 0 obj")) << out;
    EXPECT_NE(out.find(source.substr(source.find("2 0 obj"), source.find("endobj", source.find("2 0 obj")) -
                                                                 source.find("2 0 obj"))),
              std::string::npos);
    if (haveTools()) {
      EXPECT_EQ(rotations(folder.path("out.pdf")), std::vector<int>({0, 90}));
    }
  }
}

TEST(RotateFile, RefusalsLeaveNothingBehind) {
  std::vector<Obj> plain = {catalog(), pageTree("3 0 R", 1), {3, "<< /Type /Page >>"}};
  SourceOptions encrypted;
  encrypted.trailerEntries = "/Root 1 0 R /Encrypt 4 0 R";
  SourceOptions encryptedBroken = encrypted;
  encryptedBroken.startxrefDelta = 5;
  std::vector<Obj> withEncryption = plain;
  withEncryption.push_back({4, "<< /Filter /Standard /V 1 /R 2 /O (o) /U (u) /P -4 >>"});
  SourceOptions noHeader;
  noHeader.header = "junk\n";
  struct Case {
    const char* name;
    std::string source;
    const char* output;  // in the folder
    int status;
  } cases[] = {
      {"encrypted", sourcePdf(withEncryption, encrypted), "out.pdf", STATUS_ENCRYPTED},
      {"encrypted and rebuilt", sourcePdf(withEncryption, encryptedBroken), "out.pdf", STATUS_ENCRYPTED},
      {"no page tree", sourcePdf({catalog()}), "out.pdf", STATUS_ERROR},
      {"page not a dictionary", sourcePdf({catalog(), pageTree("3 0 R", 1), {3, "<< /Type /Page /Rotate"}}),
       "out.pdf", STATUS_ERROR},
      {"no header", sourcePdf(plain, noHeader), "out.pdf", STATUS_ERROR},
      {"nothing but junk", "neither a header nor objects", "out.pdf", STATUS_ERROR},
      {"output folder missing", sourcePdf(plain), "missing/out.pdf", STATUS_CANT_WRITE},
      {"output is a folder", sourcePdf(plain), "folder", STATUS_CANT_WRITE},
      {"output name beyond the platform's paths", sourcePdf(plain), nullptr, STATUS_ERROR},
  };
  const std::string tooLong = std::string(platform::maximumPathLength() + 1, 'x');
  for (const Case& c : cases) {
    RotateFolder folder;
    folder.write("in.pdf", c.source);
    std::filesystem::create_directory(folder.path("folder"));
    EXPECT_EQ(c.status, rotate("in.pdf", c.output ? c.output : tooLong, {"/r90"})) << c.name;
    EXPECT_EQ((std::vector<std::string>{"folder", "in.pdf"}), folder.names()) << c.name;
    EXPECT_EQ(c.source, folder.read("in.pdf")) << c.name;
  }
}

TEST(RotateFile, MissingSourceCantBeRead) {
  RotateFolder folder;
  EXPECT_EQ(STATUS_CANT_READ, rotate("absent.pdf", "out.pdf", {"/r90"}));
  EXPECT_TRUE(folder.names().empty());
}

// Every allocation failing in turn: each run ends with 10 and leaves nothing,
// or (once no allocation is left to fail) with the right output.
TEST(NoMemory, AtEveryAllocation) {
  RotateFolder folder;
  std::vector<Obj> objects = {catalog(), pageTree("3 0 R", 1, " /Rotate 90"), {3, "<< /Type /Page >>"},
                              {4, "<< /Title (t) >>"}};
  SourceOptions options;
  options.trailerEntries = "/Root 1 0 R /Info 4 0 R";
  folder.write("in.pdf", sourcePdf(objects, options));
  ASSERT_EQ(STATUS_COMPLETED, rotate("in.pdf", "good.pdf", {"/r90"}));
  std::string good = folder.read("good.pdf");
  std::filesystem::remove(folder.path("good.pdf"));
  bool completed = false;
  for (long n = 1; n < 200 && !completed; ++n) {
    platform::failAllocationAfter(n);
    int status = rotate("in.pdf", "out.pdf", {"/r90"});
    bool allocationLeft = platform::allocationCalls() >= n;
    platform::failAllocationAfter(0);
    if (status == STATUS_COMPLETED) {
      EXPECT_EQ(good, folder.read("out.pdf")) << n;
      completed = !allocationLeft;
      std::filesystem::remove(folder.path("out.pdf"));
    } else {
      EXPECT_EQ(STATUS_ERROR, status) << n;
      EXPECT_EQ(std::vector<std::string>{"in.pdf"}, folder.names()) << n;
    }
  }
  EXPECT_TRUE(completed);
}

}  // namespace

namespace {

// The loops poll at their first and last step and every STOP_POLL_INTERVAL
// steps, and with a front end also right after it was sent anything.
TEST(StopRequest, PollsInsideTheLoops) {
  RotateFolder folder;
  struct Case {
    int64_t window;
    bool notified;
    int64_t step;
    bool polled;
  } cases[] = {{0, false, 1, true},      {0, false, 2, false},      {0, false, 1 + STOP_POLL_INTERVAL, true},
               {0, false, 999, true},    {0, false, 998, false},    {WINDOW, false, 2, false},
               {WINDOW, false, 999, true}, {WINDOW, true, 2, true}, {WINDOW, true, 998, true}};
  for (const Case& c : cases) {
    folder.write("stop", "");
    frontEndWindow = c.window;
    notifiedSinceAsked();
    if (c.notified) notifyFrontEnd(NOTIFY_PHASE, PHASE_READING);
    EXPECT_EQ(c.polled, stopRequestedAt(c.step, 1, 999)) << c.window << " " << c.notified << " " << c.step;
    EXPECT_EQ(!c.polled, folder.exists("stop"));
    frontEndWindow = 0;
  }
}

}  // namespace
