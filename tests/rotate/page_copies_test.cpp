// Pages that the tree lists at more than one position, through rotateFile:
// each position turns as its own choice says, checked with qpdf and pdfinfo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/protocol.h"
#include "tests/modern/modern_fixtures.h"
#include "tests/rotate/rotate_fixtures.h"

using namespace rotatetest;

namespace {

const std::string PAGE = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";

struct RepeatCase {
  const char* name;
  std::string source;
  std::vector<std::string> tokens;
  std::vector<int> rotations;
  std::vector<std::string> written;  // texts the output holds
};

std::string classic(const std::vector<Obj>& objects) { return sourcePdf(objects); }

// A file of two page objects listed three times, whose page tree (number 2)
// and pages live in an object stream or not.
std::string modern(const std::string& kids, bool compressPages, bool compressTree) {
  std::vector<fixture::Object> objects = fixture::pageDocument(2, "", compressPages, compressTree);
  objects[1].body = "<< /Type /Pages /Kids [" + kids + "] /Count 3 >>";
  fixture::Layout layout;
  return fixture::build(objects, layout).bytes;
}

std::vector<RepeatCase> repeatCases() {
  const std::string twice = classic({catalog(), pageTree("3 0 R 4 0 R 3 0 R", 3), {3, PAGE}, {4, PAGE}});
  return {
      // one page object at positions 1 and 3: the copy is object 5
      {"OnePositionOfTwoTurnsAlone", twice, {"/p1", "/r90"}, {90, 0, 0}, {"/Kids [3 0 R 4 0 R 5 0 R]"}},
      {"TheFurtherPositionTurnsAlone", twice, {"/p3", "/r90"}, {0, 0, 90}, {"5 0 obj\n" + PAGE.substr(0, 52) + " /Rotate 90\n>>\nendobj"}},
      {"BothPositionsTurnOnce", twice, {"/p1,3-", "/r90"}, {90, 0, 90}, {}},
      {"TwoTurnsOfBothPositions", twice, {"/p1,3", "/r90", "/r90"}, {180, 0, 180}, {}},
      {"UnchosenCopyIsWrittenAsItStands", twice, {"/p2", "/r270"}, {0, 270, 0}, {"5 0 obj\n" + PAGE + "\nendobj"}},
      {"PageUnderTwoParents",
       classic({catalog(), pageTree("6 0 R 7 0 R", 3), {3, PAGE}, {6, "<< /Type /Pages /Kids [3 0 R] /Parent 2 0 R >>"},
                {7, "<< /Type /Pages /Kids [3 0 R 3 0 R] /Parent 2 0 R >>"}}),
       {"/p2", "/r180"},
       {0, 180, 0},
       {"/Kids [8 0 R 9 0 R]"}},
      // the second occurrence of node 3 is copy 6, its pages copies 7 and 8
      {"RepeatedNodeRepeatsItsSubtree",
       classic({catalog(), pageTree("3 0 R 3 0 R", 4), {3, "<< /Type /Pages /Kids [4 0 R 5 0 R] /Parent 2 0 R /Rotate 90 >>"},
                {4, "<< /Type /Page /Parent 3 0 R >>"}, {5, "<< /Type /Page /Parent 3 0 R >>"}}),
       {"/p2-3", "/r90"},
       {90, 180, 180, 90},
       {"/Kids [3 0 R 6 0 R]", "6 0 obj\n<< /Type /Pages /Kids [7 0 R 8 0 R]"}},
      {"InheritedRotationOfACopy",
       classic({catalog(), pageTree("3 0 R 3 0 R", 2, " /Rotate 90"), {3, PAGE}}),
       {"/p2", "/r90"},
       {90, 180},
       {}},
      {"CompressedPagesAndTree", modern("3 0 R 4 0 R 3 0 R", true, true), {"/p3", "/r90"}, {0, 0, 90}, {}},
      {"CompressedTreePlainPages", modern("3 0 R 3 0 R 4 0 R", false, true), {"/p1", "/r180"}, {180, 0, 0}, {}},
      {"CompressedPagesPlainTree", modern("4 0 R 3 0 R 4 0 R", true, false), {"/p2-", "/r270"}, {0, 270, 270}, {}},
  };
}

TEST(RepeatedPages, EachPositionTurnsAsItsOwnChoiceSays) {
  if (!haveTools()) GTEST_SKIP() << "qpdf and pdfinfo are needed";
  for (const RepeatCase& c : repeatCases()) {
    RotateFolder folder;
    folder.write("in.pdf", c.source);
    ASSERT_EQ(rotate(folder.path("in.pdf"), folder.path("out.pdf"), c.tokens), STATUS_COMPLETED) << c.name;
    std::string check = qpdfCheck(folder.path("out.pdf"));
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << c.name << "\n" << check;
    EXPECT_NE(check.find("status 0"), std::string::npos) << c.name << "\n" << check;
    EXPECT_EQ(rotations(folder.path("out.pdf")), c.rotations) << c.name;
    std::string out = folder.read("out.pdf");
    for (const std::string& text : c.written) EXPECT_NE(out.find(text), std::string::npos) << c.name << ": " << text;
    EXPECT_EQ(folder.read("in.pdf"), c.source) << c.name;
  }
}

// A file without repeats is written as before: no object after the source's highest.
TEST(RepeatedPages, FilesWithoutRepeatsGetNoCopies) {
  RotateFolder folder;
  std::string source = classic({catalog(), pageTree("3 0 R 4 0 R", 2), {3, PAGE}, {4, PAGE}});
  folder.write("in.pdf", source);
  ASSERT_EQ(rotate(folder.path("in.pdf"), folder.path("out.pdf"), {"/r90"}), STATUS_COMPLETED);
  std::string out = folder.read("out.pdf");
  EXPECT_EQ(out.find("5 0 obj"), std::string::npos);
  EXPECT_NE(out.find("/Size 5\n"), std::string::npos);
}

}  // namespace
