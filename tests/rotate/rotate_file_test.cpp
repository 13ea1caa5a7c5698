// Whole files through rotateFile: the exact bytes of the output.
#include <gtest/gtest.h>

#include "shared/protocol.h"
#include "tests/rotate/rotate_fixtures.h"

using namespace rotatetest;

namespace {

// One source document, the options to run on it and how the output differs from the source.
// Listing just the differences makes each case also state that the other objects come through byte
// for byte.
struct OutputCase {
  const char* name;
  std::vector<Obj> source;
  // Names the source's /Root and, where there is one, its /Info. expectedOutput does not read it,
  // so cases built by hand for that function can leave it empty.
  std::string trailerEntries;
  std::vector<std::string> tokens;
  // object number -> body expected in the output; numbers not named keep
  // their source body; a body of "" means the object is not written
  std::vector<std::pair<int, std::string>> changed;
  // Object number and generation without the closing R, such as "4 2".
  std::string info;  // the trailer's /Info value, "" without
  // Set for sources with wrong or missing stream lengths, where the output has to be better than
  // its source.
  bool mends = false;  // the output must pass qpdf --check even where the source does not
};

// A changed number beyond the source's objects is one the output adds.
std::string expectedOutput(const OutputCase& c) {
  // Kept apart because numbers up to highest come from the source's table while those above it are
  // new. With four source objects and a change for number 5, highest is 4 and added is 5.
  int highest = 0, added = 0;
  for (const Obj& o : c.source) highest = std::max(highest, o.number);
  for (const auto& change : c.changed) added = std::max(added, change.first);
  std::vector<std::pair<int, std::string>> objects;
  // numbers without an object are free in the source's table, generation 65535
  std::vector<int> generations(std::max(highest, added) + 1, 0);
  // Fills entries 0 to highest only, so an added number keeps generation 0. It has to run before
  // the next loop, which puts the real generations of existing objects over the 65535.
  std::fill(generations.begin(), generations.begin() + highest + 1, 65535);
  for (const Obj& o : c.source) generations[o.number] = o.generation;
  // Walks the numbers upwards, so the expected objects stand in number order whatever order the
  // case lists them in.
  for (int i = 1; i <= std::max(highest, added); ++i) {
    const Obj* source = nullptr;
    for (const Obj& o : c.source)
      if (o.number == i) source = &o;
    std::string text = source ? objectText(*source) : "";
    // Runs after the source text is taken, so a change wins over it. A change to "" empties the
    // text, and the object is then left out below.
    for (const auto& change : c.changed)
      if (change.first == i) text = change.second;
    if (!text.empty()) objects.push_back({i, text});
  }
  // /Size is one more than the highest number in use: source objects up to 4 and an added 5 give
  // 6.
  return outputPdf(HEADER, objects, ExpectedTrailer{std::max(highest, added) + 1, c.info}, generations);
}

// Leaves the generation at its default, so a changed object with another generation needs its text
// built differently, as newInfo does with its last arguments.
std::string pageText(int number, const std::string& body) { return objectText(Obj{number, body}); }

// Has no /Rotate of its own, so a turned copy gains the entry just before the closing brackets,
// with a line break after the number.
const std::string PLAIN = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";

// A page's own /Rotate is replaced in place, key and value together, including a reference spread
// over white space or a comment. A page without one gets a new entry at its end. The number
// written is the normalised own or inherited rotation plus the turn: an inherited 450 counts as 90
// and becomes 180 after /r90, while -450 counts as 270 and becomes 0. That 0 is written out, since
// leaving the entry away would let an inherited value show again. With repeated keys the last one
// counts and the others are removed.
std::vector<OutputCase> outputCases() {
  // An /Info dictionary is rewritten under its own number and generation. If /Info names a page, a
  // stream or something unreadable as a dictionary, that object stays and a fresh one takes the
  // next number, 5 after a highest of 4. Where the catalog has /Metadata, an existing dictionary
  // is left alone and a fresh one stays empty. Stream lengths are compared with the data: "0 0 m 9
  // 9 l S" has 13 bytes, so 9000 or a reference to 4000 becomes 13, while a reference to a correct
  // 13 is kept.
  return {
      {"InsertsEntryBeforeClosingBrackets",
       {catalog(), pageTree("3 0 R", 1), {3, "<</Type/Page/Parent 2 0 R>>"}},
       "/Root 1 0 R",
       {"/r90"},
       {{3, pageText(3, "<</Type/Page/Parent 2 0 R/Rotate 90\n>>")}},
       ""},
      {"ReplacesOnlyTheOldKeyAndValue",
       {catalog(), pageTree("3 0 R", 1), {3, "<< /Type /Page /Parent 2 0 R /Rotate 90 /MediaBox [0 0 612 792] >>"}},
       "/Root 1 0 R",
       {"/r90"},
       {{3, pageText(3, "<< /Type /Page /Parent 2 0 R /Rotate 180 /MediaBox [0 0 612 792] >>")}},
       ""},
      {"FullTurnRewritesEntryAsZero",
       {catalog(), pageTree("3 0 R", 1), {3, "<< /Type /Page /Parent 2 0 R /Rotate 90 >>"}},
       "/Root 1 0 R",
       {"/r270"},
       {{3, pageText(3, "<< /Type /Page /Parent 2 0 R /Rotate 0 >>")}},
       ""},
      {"NegativeValueReplacedWhole",
       {catalog(), pageTree("3 0 R", 1), {3, "<< /Type /Page /Parent 2 0 R /Rotate -90 >>"}},
       "/Root 1 0 R",
       {"/r90"},
       {{3, pageText(3, "<< /Type /Page /Parent 2 0 R /Rotate 0 >>")}},
       ""},
      {"SignedAndFractionalValuesReplacedWhole",
       {catalog(), pageTree("3 0 R 4 0 R", 2), {3, "<< /Type /Page /Parent 2 0 R /Rotate +90 >>"},
        {4, "<< /Type /Page /Parent 2 0 R /Rotate 90.0 >>"}},
       "/Root 1 0 R",
       {"/r90"},
       {{3, pageText(3, "<< /Type /Page /Parent 2 0 R /Rotate 180 >>")},
        {4, pageText(4, "<< /Type /Page /Parent 2 0 R /Rotate 180 >>")}},
       ""},
      {"OddValueCountsAsZero",
       {catalog(), pageTree("3 0 R", 1), {3, "<< /Type /Page /Parent 2 0 R /Rotate 45 >>"}},
       "/Root 1 0 R",
       {"/r90"},
       {{3, pageText(3, "<< /Type /Page /Parent 2 0 R /Rotate 90 >>")}},
       ""},
      {"AngleZeroTouchesNothing",
       {catalog(), pageTree("3 0 R", 1), {3, "<< /Type /Page /Parent 2 0 R /Rotate 45 >>"}},
       "/Root 1 0 R",
       {"/r0"},
       {},
       ""},
      {"IndirectValueReplacedByDirectOne",
       {catalog(), pageTree("3 0 R", 1), {3, "<< /Type /Page /Parent 2 0 R /Rotate 4 0 R >>"}, {4, "90"}},
       "/Root 1 0 R",
       {"/r90"},
       {{3, pageText(3, "<< /Type /Page /Parent 2 0 R /Rotate 180 >>")}},
       ""},
      {"ReferenceWithOtherWhiteSpaceReplacedWhole",
       {catalog(), pageTree("3 0 R 4 0 R 5 0 R 6 0 R", 4), {3, "<< /Type /Page /Parent 2 0 R /Rotate 7  0 R >>"},
        {4, "<< /Type /Page /Parent 2 0 R /Rotate 7\n0 R>>"}, {5, "<< /Type /Page /Parent 2 0 R /Rotate 7 0\nR >>"},
        {6, "<< /Type /Page /Parent 2 0 R /Rotate 7 %c\n0 R /MediaBox [0 0 1 1] >>"}, {7, "90"}},
       "/Root 1 0 R",
       {"/r90"},
       {{3, pageText(3, "<< /Type /Page /Parent 2 0 R /Rotate 180 >>")},
        {4, pageText(4, "<< /Type /Page /Parent 2 0 R /Rotate 180>>")},
        {5, pageText(5, "<< /Type /Page /Parent 2 0 R /Rotate 180 >>")},
        {6, pageText(6, "<< /Type /Page /Parent 2 0 R /Rotate 180 /MediaBox [0 0 1 1] >>")}},
       ""},
      {"RepeatedRotateKeysComeOutAsOne",
       {catalog(), pageTree("3 0 R 4 0 R", 2),
        {3, "<< /Type /Page /Rotate 90 /Parent 2 0 R /Rotate 4 0 R /MediaBox [0 0 1 1] /Rotate 180 >>"},
        {4, "<< /Type /Page /Rotate 90 /Rotate 270 >>"}},
       "/Root 1 0 R",
       {"/r90"},
       // the last entry is the page's rotation, as readers take it, and is the one replaced
       {{3, pageText(3, "<< /Type /Page  /Parent 2 0 R  /MediaBox [0 0 1 1] /Rotate 270 >>")},
        {4, pageText(4, "<< /Type /Page  /Rotate 0 >>")}},
       ""},
      {"RotationsNormalisedWhereverTheyComeFrom",
       {catalog(), pageTree("3 0 R 5 0 R", 3), {3, "<< /Type /Pages /Kids [4 0 R] /Rotate 450 >>"},
        {4, "<< /Type /Page /Parent 3 0 R >>"}, {5, "<< /Type /Pages /Kids [6 0 R 8 0 R] /Rotate -450 >>"},
        {6, "<< /Type /Page /Parent 5 0 R /Rotate 7 0 R >>"}, {7, "-90"}, {8, "<< /Type /Page /Parent 5 0 R >>"}},
       "/Root 1 0 R",
       {"/r90"},
       {{4, pageText(4, "<< /Type /Page /Parent 3 0 R /Rotate 180\n>>")},
        {6, pageText(6, "<< /Type /Page /Parent 5 0 R /Rotate 0 >>")},
        {8, pageText(8, "<< /Type /Page /Parent 5 0 R /Rotate 0\n>>")}},
       ""},
      {"SignedGenerationsReadAsReadersReadThem",
       {catalog(), {2, "<< /Type /Pages /Kids [3 +0 R] /Count 1 >>"}, {3, PLAIN}},
       "/Root 1 -0 R",
       {"/r90"},
       {{3, pageText(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90\n>>")}},
       ""},
      {"DocumentWithoutPagesIsCopied",
       {catalog(), pageTree("", 0), {3, "<< /Title (none) >>"}},
       "/Root 1 0 R /Info 3 0 R",
       {"/r90"},
       {{3, newInfo(3, "/Title (none)\n")}},
       "3 0"},
      {"InheritedRotationGetsOwnEntryOnChosenPageOnly",
       {catalog(), pageTree("3 0 R 4 0 R", 2, " /Rotate 90"), {3, PLAIN}, {4, PLAIN}},
       "/Root 1 0 R",
       {"/p1", "/r90"},
       {{3, pageText(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 180\n>>")}},
       ""},
      {"InheritedRotationsOfSeveralAncestorsInTurn",
       {catalog(), pageTree("3 0 R 6 0 R 4 0 R 8 0 R", 4, " /Rotate 270"),
        {3, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 1 /Rotate 90 >>"},
        {4, "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 9 0 R] /Count 2 /Rotate 180 >>"},
        {5, "<< /Type /Page /Parent 3 0 R >>"}, {6, "<< /Type /Page /Parent 2 0 R >>"},
        {7, "<< /Type /Page /Parent 4 0 R >>"}, {8, "<< /Type /Page /Parent 2 0 R >>"},
        {9, "<< /Type /Page /Parent 4 0 R >>"}},
       "/Root 1 0 R",
       {"/r90"},
       {{5, pageText(5, "<< /Type /Page /Parent 3 0 R /Rotate 180\n>>")},
        {6, pageText(6, "<< /Type /Page /Parent 2 0 R /Rotate 0\n>>")},
        {7, pageText(7, "<< /Type /Page /Parent 4 0 R /Rotate 270\n>>")},
        {8, pageText(8, "<< /Type /Page /Parent 2 0 R /Rotate 0\n>>")},
        {9, pageText(9, "<< /Type /Page /Parent 4 0 R /Rotate 270\n>>")}},
       ""},
      {"PageListsGiveDifferentAngles",
       {catalog(), pageTree("3 0 R 4 0 R 5 0 R", 3), {3, PLAIN}, {4, PLAIN}, {5, PLAIN}},
       "/Root 1 0 R",
       {"/p1-2", "/r90", "/p3-", "/r180", "/p2", "/r90"},
       {{3, pageText(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90\n>>")},
        {4, pageText(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 180\n>>")},
        {5, pageText(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 180\n>>")}},
       ""},
      {"PagesBeyondCountCanBeChosen",
       {catalog(), pageTree("3 0 R 4 0 R", 1), {3, PLAIN}, {4, PLAIN}},
       "/Root 1 0 R",
       {"/p2", "/r90"},
       {{4, pageText(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90\n>>")}},
       ""},
      {"InfoKeepsEntriesAndGetsNewDateAndProducer",
       {catalog(), pageTree("3 0 R", 1), {3, PLAIN},
        {4, "<< /Title (A (nested) title) /Producer (Old) /CreationDate (D:20000101)\n/Author <FEFF0041> "
            "/Custom [1 2 /X] /Link 3 0 R >>"}},
       "/Root 1 0 R /Info 4 0 R",
       {"/r0"},
       {{4, newInfo(4,
                    "/Title (A (nested) title)\n/CreationDate (D:20000101)\n/Author <FEFF0041>\n/Custom [1 2 /X]\n"
                    "/Link 3 0 R\n",
                    0, false)}},
       "4 0"},
      {"InfoThatIsNoDictionaryIsKeptBesideAFreshOne",
       {catalog(), pageTree("3 0 R", 1), {3, PLAIN}, {4, "(not a dictionary)"}},
       "/Root 1 0 R /Info 4 0 R",
       {"/r0"},
       {{5, newInfo(5)}},
       "5 0"},
      {"InfoNamingAContentStreamKeepsItsData",
       {catalog(), pageTree("3 0 R", 1), {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"},
        {4, "<< /Length 13 >>\nstream\n0 0 m 9 9 l S\nendstream"}},
       "/Root 1 0 R /Info 4 0 R",
       {"/r0"},
       {{5, newInfo(5)}},
       "5 0"},
      {"InfoNamingAPageKeepsIt",
       {catalog(), pageTree("3 0 R", 1), {3, PLAIN}},
       "/Root 1 0 R /Info 3 0 R",
       {"/r90"},
       {{3, pageText(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90\n>>")}, {4, newInfo(4)}},
       "4 0"},
      {"InfoWithUnreadableEntriesIsKeptBesideAFreshOne",
       {catalog(), pageTree("3 0 R", 1), {3, PLAIN}, {4, "<< /Title (t) 12 /Author (a) >>"}},
       "/Root 1 0 R /Info 4 0 R",
       {"/r0"},
       {{5, newInfo(5)}},
       "5 0"},
      {"InfoNamingAFreeOrMissingObjectGivesNone",
       {catalog(), pageTree("3 0 R", 1), {3, PLAIN}, {5, "(last)"}},
       "/Root 1 0 R /Info 4 0 R",
       {"/r0"},
       {},
       ""},
      {"XmpBesideInfoLeavesBothAsTheyStand",
       {{1, "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>"}, pageTree("3 0 R", 1), {3, PLAIN},
        {4, "<< /Producer (Old) /ModDate (D:2001) >>"},
        {5, "<< /Type /Metadata /Subtype /XML /Length 11 >>\nstream\n<x:xmpmeta>\nendstream"}},
       "/Root 1 0 R /Info 4 0 R",
       {"/r90"},
       {{3, pageText(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90\n>>")}},
       "4 0"},
      {"XmpBesideAStreamAsInfoGivesAnEmptyFreshOne",
       {{1, "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>"}, pageTree("3 0 R", 1), {3, PLAIN},
        {4, "<< /Type /Metadata /Subtype /XML /Length 11 >>\nstream\n<x:xmpmeta>\nendstream"}},
       "/Root 1 0 R /Info 4 0 R",
       {"/r0"},
       {{5, "5 0 obj\n<<\n>>\nendobj"}},
       "5 0"},
      {"InfoWithGenerationKeepsIt",
       {catalog(), pageTree("3 0 R", 1), {3, PLAIN}, {4, "<< /Producer (x) >>", 2}},
       "/Root 1 0 R /Info 4 2 R",
       {"/r0"},
       {{4, newInfo(4, "", 2)}},
       "4 2"},
      {"FreeAndAbsentNumbersGetEmptyEntries",
       {catalog(), pageTree("3 0 R", 1), {3, PLAIN}, {6, "(last)"}},
       "/Root 1 0 R",
       {"/r0"},
       {},
       ""},
      {"StreamHoldingEndobjAndObjectHeadersCopiedWhole",
       {catalog(), pageTree("3 0 R", 1), {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"},
        {4, "<< /Length 30 >>\nstream\nendobj\n9 0 obj\n<< >>\nendstream\nendstream"}},
       "/Root 1 0 R",
       {"/r90"},
       {{3, pageText(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Rotate 90\n>>")}},
       ""},
      {"ContradictedStreamLengthSaysTheTrueOne",
       {catalog(), pageTree("3 0 R", 1), {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"},
        {4, "<< /Length 9000 >>\nstream\n0 0 m 9 9 l S\nendstream"}},
       "/Root 1 0 R",
       {"/r0"},
       {{4, objectText({4, "<< /Length 13 >>\nstream\n0 0 m 9 9 l S\nendstream"})}},
       "",
       true},
      {"StreamAfterBlankAndCrLfKeepsItsLength",
       {catalog(), pageTree("3 0 R", 1), {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"},
        {4, "<< /Length 13 >>\nstream \r\n0 0 m 9 9 l S\nendstream"}},
       "/Root 1 0 R",
       {"/r0"},
       {},
       ""},
      {"MissingStreamLengthIsWritten",
       {catalog(), pageTree("3 0 R", 1), {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"},
        {4, "<< /Filter [] >>\nstream\n0 0 m 9 9 l S\nendstream"}},
       "/Root 1 0 R",
       {"/r0"},
       {{4, objectText({4, "<< /Filter [] /Length 13>>\nstream\n0 0 m 9 9 l S\nendstream"})}},
       "",
       true},
      {"IndirectStreamLengthsKeptOnlyWhereTheyHold",
       {catalog(), pageTree("3 0 R", 1), {3, "<< /Type /Page /Parent 2 0 R /Contents [4 0 R 5 0 R 6 0 R] >>"},
        {4, "<< /Length 7 0 R >>\nstream\n0 0 m 9 9 l S\nendstream"},
        {5, "<< /Length 8 0 R >>\nstream\n0 0 m 9 9 l S\nendstream"},
        {6, "<< /Length 99 0 R >>\nstream\n0 0 m 9 9 l S\nendstream"}, {7, "13"}, {8, "4000"},
        {9, "<< /Length 10 0 R >>\nstream\nendstream endobj\nendstream"}, {10, "16"}},
       "/Root 1 0 R",
       {"/r0"},
       {{5, objectText({5, "<< /Length 13 >>\nstream\n0 0 m 9 9 l S\nendstream"})},
        {6, objectText({6, "<< /Length 13 >>\nstream\n0 0 m 9 9 l S\nendstream"})}},
       "",
       true},
  };
}

// Adds nothing to the gtest base class; it gives the suite its name and parameter type, so that
// each OutputCase runs and fails as a test of its own.
class OutputBytes : public ::testing::TestWithParam<OutputCase> {};

// Builds the source, runs the tool and compares the whole output, so offsets, table entries and
// trailer are checked along with the objects.
TEST_P(OutputBytes, MatchExactly) {
  const OutputCase& c = GetParam();
  RotateFolder folder;
  SourceOptions options;
  options.trailerEntries = c.trailerEntries;
  // Kept in memory as well as on disk, because the input file is compared with it after the run.
  std::string source = sourcePdf(c.source, options);
  folder.write("in.pdf", source);
  // A failed run ends the test here; comparing the bytes of an output that was not completed would
  // only add noise.
  ASSERT_EQ(STATUS_COMPLETED, rotate(folder.path("in.pdf"), folder.path("out.pdf"), c.tokens));
  EXPECT_EQ(expectedOutput(c), folder.read("out.pdf"));
  // The run must leave its input as it was when the output has another name.
  EXPECT_EQ(source, folder.read("in.pdf"));
  // Listing the folder shows that no temporary or stop file is left behind.
  EXPECT_EQ((std::vector<std::string>{"in.pdf", "out.pdf"}), folder.names());
  // no worse than the source: bytes that are kept as they stand keep their warnings
  if (haveQpdf() && (c.mends || qpdfAccepts(folder.path("in.pdf")))) {
    // Without qpdf this part is skipped and the byte comparison above stands alone. For a case
    // that mends, the source's own result is not asked for.
    EXPECT_TRUE(qpdfAccepts(folder.path("out.pdf")));
  }
}

// The case name becomes part of the test name, so names have to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rotate, OutputBytes, ::testing::ValuesIn(outputCases()),
                         [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

// With one path for both, the source must be read completely before it is replaced, and the result
// must equal what a separate output would hold.
TEST(RotateFile, OutputNamingTheSourceReplacesIt) {
  RotateFolder folder;
  std::vector<Obj> objects = {catalog(), pageTree("3 0 R", 1), {3, PLAIN}};
  folder.write("in.pdf", sourcePdf(objects));
  ASSERT_EQ(STATUS_COMPLETED, rotate(folder.path("in.pdf"), folder.path("in.pdf"), {"/r90"}));
  // Name, trailer entries and tokens stay empty because expectedOutput uses only the objects, the
  // changes and the /Info value.
  OutputCase c{"", objects, "", {}, {{3, pageText(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90\n>>")}}, ""};
  EXPECT_EQ(expectedOutput(c), folder.read("in.pdf"));
  // One name left means that any file used on the way to the replacement is gone.
  EXPECT_EQ(std::vector<std::string>{"in.pdf"}, folder.names());
}

// Appends a second revision by hand, then expects each object once, in its newest form, under a
// single table.
TEST(RotateFile, IncrementalUpdateComesOutAsOneRevision) {
  RotateFolder folder;
  std::vector<Obj> first = {catalog(), pageTree("3 0 R", 1), {3, PLAIN}, {4, "(old)"}};
  std::string source = sourcePdf(first);
  // an update that replaces object 4, frees nothing and points back
  size_t previous = source.rfind("startxref\n") + 10;
  // The search runs from the end and skips the 10 characters of "startxref" and its line break, so
  // this reads the digits of the first table's offset.
  long long prevOffset = std::atoll(source.c_str() + previous);
  // The size before appending is the offset at which the new object 4 will begin. It has to be
  // taken before the text is added, as does the table's offset below.
  long long at = static_cast<long long>(source.size());
  source += "4 0 obj\n(new)\nendobj\n";
  long long xref = static_cast<long long>(source.size());
  // The section covers one number, starting at 4; the others are found through /Prev. /Size stays
  // 5 because the update adds no new number. The two-byte line end brings the entry to the 20
  // bytes that the format fixes.
  source += "xref\n4 1\n" + entry(at, 0, 'n', "\r\n") + "trailer\n<< /Size 5 /Root 1 0 R /Prev " +
            std::to_string(prevOffset) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  folder.write("in.pdf", source);
  // A turn of 0 leaves the page alone, so the output differs from the first revision only through
  // the update.
  ASSERT_EQ(STATUS_COMPLETED, rotate(folder.path("in.pdf"), folder.path("out.pdf"), {"/r0"}));
  // The first revision serves as the source and the new object 4 as its one change, so "(old)"
  // must not appear in the output.
  OutputCase c{"", first, "", {}, {{4, "4 0 obj\n(new)\nendobj"}}, ""};
  EXPECT_EQ(expectedOutput(c), folder.read("out.pdf"));
}

}  // namespace

namespace {

// Standard output of rotateFile for a document of `highest` objects.
std::string consoleOf(int highest) {
  // Standard output is caught at the level of file descriptor 1, which also takes text written
  // without going through stdio.
  RotateFolder folder;
  std::vector<Obj> objects = {catalog(), pageTree("3 0 R", 1), {3, "<< /Type /Page >>"}};
  // Raises the object count to the wanted number without touching the page tree; with highest 3
  // the loop adds nothing.
  for (int i = 4; i <= highest; ++i) objects.push_back({i, "(filler)"});
  folder.write("in.pdf", sourcePdf(objects));
  // This flag is global, so it is set back below to keep the progress display out of the tests
  // that follow.
  displayFlag = true;
  // Text that gtest has left in the buffer must go out first, or it would land in the captured
  // file in front of the stars.
  std::fflush(stdout);
  // Keeps the real standard output reachable while descriptor 1 points at the file.
  int saved = dup(1);
  FILE* capture = std::fopen(folder.path("console.txt").c_str(), "w+");
  dup2(fileno(capture), 1);
  // The bare names are resolved against the current directory, so this run relies on
  // RotateFolder's folder being the current one.
  int status = rotate("in.pdf", "out.pdf", {"/r90"});
  // Has to come before descriptor 1 is put back; stars still held in a buffer would otherwise
  // reach the real output and be missing from the file.
  platform::consoleFlush();
  dup2(saved, 1);
  // Descriptor 1 holds the real output again, so the duplicate is closed. Otherwise each call
  // would leave one descriptor open.
  close(saved);
  std::fclose(capture);
  displayFlag = false;
  // Checked only now, so that a failure message goes to the real output and not into the captured
  // text.
  EXPECT_EQ(STATUS_COMPLETED, status);
  return folder.read("console.txt");
}

// From 10 objects on, one star stands for highest / 10 objects in whole numbers, and an unfinished
// group gets none. With 19 the step is 1, giving 19 stars; with 20 it is 2, giving 10; with 25 it
// is still 2, giving 12. Documents of fewer than 10 objects still show 10 stars.
TEST(ConsoleProgress, StarsInProportionToObjects) {
  struct Case {
    int highest;
    size_t stars;
  } cases[] = {{3, 10}, {9, 10}, {10, 10}, {19, 19}, {20, 10}, {25, 12}};
  // The comparison covers the whole captured text, so the line break after the last star and the
  // absence of other messages are checked too.
  for (const Case& c : cases) EXPECT_EQ(std::string(c.stars, '*') + "\n", consoleOf(c.highest)) << c.highest;
}

TEST(RotateFile, OutputPathLongerThanOldLimits) {
  RotateFolder folder;
  // Length comes from several parts because file systems commonly limit a single name to 255
  // bytes; each part here stays well below that.
  std::string deep = folder.path(std::string(120, 'a')) + "/" + std::string(120, 'b');
  std::filesystem::create_directories(deep);
  std::string output = deep + "/" + std::string(100, 'c') + ".pdf";
  // The parts alone add up to 120 + 1 + 120 + 1 + 104 = 346 characters, so this holds wherever the
  // folder lies. It guards the test against losing its point if the parts are shortened.
  ASSERT_GT(output.size(), 340u);
  folder.write("in.pdf", sourcePdf({catalog(), pageTree("3 0 R", 1), {3, "<< /Type /Page >>"}}));
  // Status and existence are enough here, since the bytes of such a turn are compared in the cases
  // above.
  EXPECT_EQ(STATUS_COMPLETED, rotate("in.pdf", output, {"/r90"}));
  EXPECT_TRUE(std::filesystem::exists(output));
}

}  // namespace
