// The page walk over small built files: order, inherited attributes and
// their suppliers, and every way a tree can be unusable.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/pdfread/pdf_builder.h"
#include "tool/pdfread/page_tree.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/source_image.h"
#include "tool/pdfread/xref_reader.h"

namespace {

// Builds small PDF texts in memory, walks their page trees with walkPageTree and compares the
// outcome with expected strings. Most tests go through walkText, which loads the text, reads its
// cross-reference table, walks from the root number and flattens the PageList into a Walked. Tests
// that look at the list itself use readBuilt and keep the image, because the list holds pointers
// into it. A failed walk returns a negative result and leaves its reason in the shared lastStatus,
// which has to be copied before anything else can set it. The large generated trees work out their
// expected lines from the numbering alone, without asking the walk.
struct Walked {
  // For a root with /Kids this is its /Count where one is given, else the number of pages found.
  // It can exceed the pages listed: /Count 3 over two usable kids gives 3.
  int64_t result;
  int32_t status;
  std::string lines;  // "number gen" or "number gen flags r m c o" per page, ";" between
  std::string copies;
  // Counts kids that the table lists as in use but whose object is not found at or near its
  // offset. A kid missing from the table, or one that is no dictionary, is passed over without
  // being counted.
  int64_t brokenKids;
  std::string rotateKeys;  // describeRotateKeys
};

// A page that inherits nothing prints as "3 0" alone. In "4 0 11 3 2 2 3" the flags 11 are 1 + 2 +
// 8, for resources, media box and rotation, and the suppliers are nodes 3, 2, 2 and 3. The third
// stays at the root, 2, although its flag is not set.
std::string describe(const PageList& list) {
  std::string out;
  for (size_t i = 0; i < list.pages.count(); ++i) {
    const PageLine& p = list.pages[i];
    if (!out.empty()) out += ";";
    out += std::to_string(p.objectNumber) + " " + std::to_string(p.generation);
    if (p.flags)
      for (int64_t v : {int64_t(p.flags), int64_t(p.from[0]), int64_t(p.from[1]), int64_t(p.from[2]), int64_t(p.from[3])})
        out += " " + std::to_string(v);
    // Only repeated pages and pages written directly in /Kids have an output number of their own;
    // "3 0 as 5" is object 3 listed again as 5.
    if (p.outputNumber != p.objectNumber) out += " as " + std::to_string(p.outputNumber);
  }
  return out;
}

// The /Kids entries that name copies: "owner:reference->copy(source)", ";" between.
std::string describeCopies(const PageList& list) {
  std::string out;
  for (size_t i = 0; i < list.copiedKidCount; ++i) {
    const KidReference& k = list.copiedKids[i];
    if (!out.empty()) out += ";";
    // The reference is copied out exactly as it stands in the source, from start up to but not
    // including end, so odd spacing shows in the result. "2:3  0\nR->5(3)" means that this text
    // inside object 2 must name 5, a copy of 3.
    out += std::to_string(k.owner) + ":" + std::string(reinterpret_cast<const char*>(k.start), size_t(k.end - k.start)) +
           "->" + std::to_string(k.copy) + "(" + std::to_string(k.source) + ")";
  }
  return out;
}

// The notes of where pages inherit /Rotate from: "node:entry" once for each
// run of pages that take it from the same node, ";" between.
std::string describeRotateKeys(const PageList& list) {
  std::string out;
  for (size_t i = 0; i < list.rotateKeyCount; ++i) {
    const NodeRotateKey& k = list.rotateKeys[i];
    // The key points at its own slash, so the search for the end starts one byte later. The length
    // is counted from there but applied from the slash, which drops the last character: for
    // "/Rotate 90 /Kids" the count is 10 and the entry "/Rotate 90", without the blank. The built
    // dictionaries therefore need one blank after the value.
    const char* key = reinterpret_cast<const char*>(k.key);
    if (!out.empty()) out += ";";
    // the entry runs to the next key or the dictionary's end
    const std::string entry(key, std::strcspn(key + 1, "/>"));
    out += std::to_string(k.node) + ":" + entry;
  }
  return out;
}

// With a cut, the table still comes from the whole text, so its offsets may point past the end of
// the shortened image. Reading the table from the cut text would fail earlier and never reach the
// walk.
Walked walkText(const std::string& text, size_t cut = std::string::npos) {
  SourceImage image;
  EXPECT_TRUE(loadSourceImageFromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &image));
  XrefTable table;
  TrailerRefs refs;
  EXPECT_TRUE(readCrossReference(image, &table, &refs)) << lastStatus;
  if (cut != std::string::npos) {
    SourceImage shorter;  // the full file's table over a truncated image
    EXPECT_TRUE(loadSourceImageFromBytes(reinterpret_cast<const uint8_t*>(text.data()), cut, &shorter));
    // Hands over the shorter block itself, which would otherwise end with this scope.
    image.block = static_cast<Block&&>(shorter.block);
  }
  PageList pages;
  Walked w;
  w.result = walkPageTree(image, refs.rootNumber, table, &pages);
  w.status = lastStatus;
  w.lines = describe(pages);
  w.copies = describeCopies(pages);
  w.brokenKids = pages.brokenKids;
  w.rotateKeys = describeRotateKeys(pages);
  // A failed walk must not leave a partial page list behind for its caller.
  if (w.result < 0) {
    EXPECT_TRUE(pages.pages.empty());
  }
  return w;
}

// Makes object 2 the root in the tests that use it, which is why 2 appears as the supplier
// wherever no lower node defines an attribute.
const std::string kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";

// The image and table of a built file, for walks whose lists are looked at whole.
void readBuilt(const std::string& text, SourceImage* image, XrefTable* table, TrailerRefs* refs) {
  ASSERT_TRUE(loadSourceImageFromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), image));
  ASSERT_TRUE(readCrossReference(*image, table, refs));
}

// Numbers run against the array order, so a walk that sorted by object number would fail. Page 3
// has its own /Rotate and loses flag 8, which leaves plain "3 0"; pages 5 and 4 take theirs from
// node 2.
TEST(WalkPageTree, FlatTreeInArrayOrderAndOwnRotateClearsItsBit) {
  Walked w = walkText(buildPdf({{1, kCatalog},
                                {2, "<< /Type /Pages /Kids [5 0 R 3 0 R 4 0 R] /Count 3 /Rotate 90 >>"},
                                {3, "<< /Type /Page /Parent 2 0 R /Rotate 180 >>"},
                                {4, "<< /Type /Page /Parent 2 0 R >>"},
                                {5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"}}));
  EXPECT_EQ(w.result, 3);
  EXPECT_EQ(w.lines, "5 0 8 2 2 2 2;3 0;4 0 8 2 2 2 2");
}

// Page 4 takes /Rotate and /Resources from node 3 and /MediaBox from the root: flags 11. Page 5
// has its own /Resources, and even an empty one clears flag 1, leaving 10, though node 3 is still
// named as the supplier. Page 6 lies outside node 3 and sees only the root.
TEST(WalkPageTree, InheritanceOverTwoLevelsNamesTheNearestSupplier) {
  Walked w = walkText(buildPdf({{1, kCatalog},
                                {2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 /Rotate 90 /MediaBox [0 0 1 1] >>"},
                                {3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /Rotate 180 "
                                    "/Resources << /Font << >> >> >>"},
                                {4, "<< /Type /Page /Parent 3 0 R >>"},
                                {5, "<< /Type /Page /Parent 3 0 R /Resources << >> >>"},
                                {6, "<< /Type /Page /Parent 2 0 R >>"}}));
  EXPECT_EQ(w.result, 3);
  EXPECT_EQ(w.lines, "4 0 11 3 2 2 3;5 0 10 3 2 2 3;6 0 10 2 2 2 2");
}

// What node 3 supplies has to be dropped when the walk leaves it. Page 4 shows flag 2 from node 3,
// page 5 no flags.
TEST(WalkPageTree, AttributesOfASiblingSubtreeDoNotLeak) {
  Walked w = walkText(buildPdf({{1, kCatalog},
                                {2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>"},
                                {3, "<< /Type /Pages /Kids [4 0 R] /MediaBox [0 0 5 5] >>"},
                                {4, "<< /Type /Page >>"},
                                {5, "<< /Type /Page >>"}}));
  EXPECT_EQ(w.lines, "4 0 2 2 3 2 2;5 0");
}

// The inner /Type must not decide what the catalog or the page is, and the inner /Rotate 5 must
// not count as the page's own: it still inherits from node 2.
TEST(WalkPageTree, KeysOfNestedDictionariesAreNotTheNodes) {
  // a /Type /Font and a /Rotate inside the page's own resources come first
  Walked w = walkText(buildPdf(
      {{1, "<< /AcroForm << /DR << /Type /Font >> >> /Type /Catalog /Pages 2 0 R >>"},
       {2, "<< /Type /Pages /Kids [3 0 R] /Rotate 90 >>"},
       {3, "<< /Resources << /Font << /F1 << /Type /Font /Rotate 5 >> >> >> /Type /Page/Parent 2 0 R >>"}}));
  EXPECT_EQ(w.result, 1);  // no /Count: the pages found
  EXPECT_EQ(w.lines, "3 0 8 2 2 2 2");
}

// Without blanks, a name ends only at the next slash or bracket, as in "/Type/Pages/Kids[".
TEST(WalkPageTree, CompactSyntax) {
  Walked w = walkText(buildPdf({{1, "<</Type/Catalog/Pages 2 0 R>>"},
                                {2, "<</Type/Pages/Kids[3 0 R 4 0 R]/Count 2>>"},
                                {3, "<</Type/Page/Parent 2 0 R>>"},
                                {4, "<</Type/Page>>"}}));
  EXPECT_EQ(w.result, 2);
  EXPECT_EQ(w.lines, "3 0;4 0");
}

// As readers take /Kids: a page or node written there as a direct dictionary
// is a page or a node (an object of its own after the highest number), the
// kids after it are read on, and an array given by reference is followed.
TEST(WalkPageTree, DirectPagesAndKidsArraysByReference) {
  Walked w = walkText(buildPdf({{1, kCatalog},
                                {2, "<< /Type /Pages /Kids [3 0 R << /Type /Page >> 4 0 R] /Count 3 >>"},
                                {3, "<< /Type /Page >>"},
                                {4, "<< /Type /Page >>"}}));
  EXPECT_EQ(w.result, 3);
  EXPECT_EQ(w.lines, "3 0;2 0 as 5;4 0");
  w = walkText(buildPdf({{1, kCatalog},
                         {2, "<< /Type /Pages /Kids [5 0 R] >>"},
                         {5, "<< /Type /Pages /Kids 6 0 R >>"},
                         {6, "[3 0 R << /Type /Page >> << /Type /Pages /Kids [3 0 R] >> 4 0 R]"},
                         {3, "<< /Type /Page >>"},
                         {4, "<< /Type /Page >>"}}));
  // the direct node is 8, its page repeated the copy 9
  EXPECT_EQ(w.result, 4);
  EXPECT_EQ(w.lines, "3 0;6 0 as 7;3 0 as 9;4 0");
  // the root's array ends at what is neither a reference nor a dictionary, a nested one must close
  w = walkText(buildPdf({{1, kCatalog}, {2, "<< /Type /Pages /Kids 5 0 R >>"}, {5, "[3 0 R /X 4 0 R]"},
                         {3, "<< /Type /Page >>"}, {4, "<< /Type /Page >>"}}));
  EXPECT_EQ(w.lines, "3 0");
  w = walkText(buildPdf({{1, kCatalog}, {2, "<< /Type /Pages /Kids [5 0 R] >>"},
                         {5, "<< /Type /Pages /Kids [3 0 R /X] >>"}, {3, "<< /Type /Page >>"}}));
  EXPECT_EQ(w.result, -1);
  EXPECT_EQ(w.status, -136);
}

// Trees that viewers show in part or with repeats: what is listed, and which
// /Kids entries name copies (numbered after the highest object).
TEST(WalkPageTree, UnreadableKidsArePassedOverAndRepeatsGetCopies) {
  const std::string page = "<< /Type /Page >>";
  struct Case {
    const char* name;
    std::map<int, std::string> objects;
    int64_t result;
    std::string lines;
    std::string copies;
    int64_t brokenKids;
  } cases[] = {
      {"empty root", {{1, kCatalog}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}}, 0, "", "", 0},
      // a root that lists no page: a document without pages
      {"root is an action", {{1, kCatalog}, {2, "<< /S /JavaScript /JS (app.alert(1)) >>"}}, 0, "", "", 0},
      {"root of another type", {{1, kCatalog}, {2, "<< /Type /Font >>"}}, 0, "", "", 0},
      {"root without type or kids", {{1, kCatalog}, {2, "<< /Count 1 >>"}}, 0, "", "", 0},
      {"root without kids", {{1, kCatalog}, {2, "<< /Type /Pages >>"}}, 0, "", "", 0},
      {"root kids not an array", {{1, kCatalog}, {2, "<< /Type /Pages /Kids 3 0 R /Count 1 >>"}, {3, page}}, 1, "", "",
       0},
      {"only an empty node",
       {{1, kCatalog}, {2, "<< /Type /Pages /Kids [3 0 R] >>"}, {3, "<< /Type /Pages /Kids [] >>"}}, 0, "", "", 0},
      {"root without /Type", {{1, kCatalog}, {2, "<< /Kids [3 0 R] /Count 1 >>"}, {3, page}}, 1, "3 0", "", 0},
      {"kids without /Type: node by /Kids, else page",
       {{1, kCatalog}, {2, "<< /Type /Pages /Kids [3 0 R 5 0 R] >>"}, {3, "<< /Kids [4 0 R] >>"}, {4, "<< >>"},
        {5, "<< /MediaBox [0 0 1 1] >>"}},
       2, "4 0;5 0", "", 0},
      {"any other dictionary without /Kids is a page",
       {{1, kCatalog},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>"},
        {3, "<< /Type /Font >>"},
        {4, "<< /Type /Pagex >>"},
        {5, "<< /Type /Pages >>"},
        {6, "<< /Type /Page /Kids [3 0 R] >>"}},
       4, "3 0;4 0;5 0;6 0", "", 0},
      {"unlisted and unreadable kids between pages",
       {{1, kCatalog},
        {2, "<< /Type /Pages /Kids [3 0 R 9 0 R 4 0 R 5 0 R 6 0 R] /Count 3 >>"},
        {3, page},
        {4, "(not a dictionary)"},
        {5, "<< /Type /Pages /Kids 3 0 R >>"},
        {6, page}},
       3, "3 0;6 0", "", 0},
      {"page twice under one parent",
       {{1, kCatalog}, {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 3  0\nR] >>"}, {3, page}, {4, page}}, 3,
       "3 0;4 0;3 0 as 5", "2:3  0\nR->5(3)", 0},
      {"page under two parents, signed generation",
       {{1, kCatalog},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>"},
        {3, "<< /Type /Pages /Kids [5 0 R] /Rotate 90 >>"},
        {4, "<< /Type /Pages /Kids [5 -0 R 5 0 R] >>"},
        {5, page}},
       3, "5 0 8 2 2 2 3;5 0 as 6;5 0 as 7", "4:5 -0 R->6(5);4:5 0 R->7(5)", 0},
      {"a repeated node repeats its subtree",
       {{1, kCatalog},
        {2, "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 4 >>"},
        {3, "<< /Type /Pages /Kids [4 0 R 5 0 R] >>"},
        {4, page},
        {5, page}},
       4, "4 0;5 0;4 0 as 7;5 0 as 8", "2:3 0 R->6(3);6:4 0 R->7(4);6:5 0 R->8(5)", 0},
  };
  for (const Case& c : cases) {
    Walked w = walkText(buildPdf(c.objects));
    EXPECT_EQ(w.result, c.result) << c.name;
    EXPECT_EQ(w.lines, c.lines) << c.name;
    EXPECT_EQ(w.copies, c.copies) << c.name;
    EXPECT_EQ(w.brokenKids, c.brokenKids) << c.name;
  }
  // a kid listed in use whose object does not stand at its offset is counted,
  // so that a rebuilt table can be tried
  std::string text = buildPdf({{1, kCatalog}, {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>"}, {3, page}, {4, page}});
  // The replacement has the same seven bytes' length, so all other offsets in the table stay right
  // and only object 4 loses its header.
  text.replace(text.find("4 0 obj"), 7, "4 9 obx");
  Walked w = walkText(text);
  EXPECT_EQ(w.lines, "3 0");
  EXPECT_EQ(w.brokenKids, 1);
}

// The /Pages reference is what counts, so a wrong or absent /Type in the catalog does not stop the
// walk.
TEST(WalkPageTree, CatalogWithItsTypeMisspelledOrMissing) {
  for (const char* catalog : {"<< /Pages 2 0 R >>", "<< /Type /Catalogue /Pages 2 0 R >>", "<</Type/Catalgo/Pages 2 0 R>>"}) {
    Walked w = walkText(buildPdf({{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R] >>"}, {3, "<< /Type /Page >>"}}));
    EXPECT_EQ(w.result, 1) << catalog;
    EXPECT_EQ(w.lines, "3 0") << catalog;
  }
}

// One tree that must be refused, with the code expected in lastStatus beside the result -1.
struct TreeFailure {
  const char* name;
  std::map<int, std::string> objects;
  int32_t status;
};

// A node that lists itself or one of its ancestors is a cycle and fails, unlike a node repeated
// beside itself, which is copied. The separate codes tell at which step a walk stopped.
TEST(WalkPageTree, Failures) {
  const std::string page = "<< /Type /Page >>";
  const std::string root = "<< /Type /Pages /Kids [3 0 R] >>";
  std::vector<TreeFailure> cases = {
      {"catalog not listed", {{2, root}, {3, page}}, -111},
      {"catalog not a dictionary", {{1, "[ ]"}, {2, root}, {3, page}}, -113},
      {"catalog not closed", {{1, "<< /Type /Catalog /Pages 2 0 R"}}, -114},
      {"no /Pages", {{1, "<< /Type /Catalog >>"}, {2, root}, {3, page}}, -119},
      {"/Pages not a reference", {{1, "<< /Type /Catalog /Pages 2 0 >>"}, {2, root}, {3, page}}, -123},
      {"root pages not listed", {{1, "<< /Type /Catalog /Pages 9 0 R >>"}, {3, page}}, -124},
      {"root is a page", {{1, kCatalog}, {2, page}}, -130},
      {"count unreadable", {{1, kCatalog}, {2, "<< /Type /Pages /Count x /Kids [3 0 R] >>"}, {3, page}}, -131},
      {"kid without generation", {{1, kCatalog}, {2, "<< /Type /Pages /Kids [3 x] >>"}, {3, page}}, -140},
      {"kid not a reference", {{1, kCatalog}, {2, "<< /Type /Pages /Kids [3 0 3] >>"}, {3, page}}, -142},
      {"cycle to the root", {{1, kCatalog}, {2, root}, {3, "<< /Type /Pages /Kids [2 0 R] >>"}}, DIAG_TREE_CYCLE},
      {"node is its own kid", {{1, kCatalog}, {2, root}, {3, "<< /Type /Pages /Kids [3 0 R] >>"}}, DIAG_TREE_CYCLE},
  };
  // a chain of nested nodes deeper than any real document
  std::map<int, std::string> deep = {{1, kCatalog}};
  // Objects 2 to MAX_TREE_DEPTH + 2 are nodes, one more than the limit, and the page follows as
  // MAX_TREE_DEPTH + 3.
  for (int n = 2; n < 2 + MAX_TREE_DEPTH + 1; ++n)
    deep[n] = "<< /Type /Pages /Kids [" + std::to_string(n + 1) + " 0 R] >>";
  deep[int(2 + MAX_TREE_DEPTH + 1)] = page;
  cases.push_back({"too deep", deep, DIAG_TREE_DEPTH});
  // every node lists the next twice: 2^20 positions from a file of a few hundred bytes
  std::map<int, std::string> doubling = {{1, kCatalog}};
  // Twenty nodes, 2 to 21, each double the positions below them, which gives 2^20 for the single
  // page 22. The walk has to stop by a limit on repeats, as neither depth nor a cycle would end it
  // early.
  for (int n = 2; n < 22; ++n) doubling[n] = "<< /Type /Pages /Kids [" + std::to_string(n + 1) + " 0 R " + std::to_string(n + 1) + " 0 R] >>";
  doubling[22] = page;
  cases.push_back({"repeats that outgrow the source", doubling, DIAG_TREE_SHARED});
  for (const TreeFailure& c : cases) {
    Walked w = walkText(buildPdf(c.objects));
    EXPECT_EQ(w.result, -1) << c.name;
    EXPECT_EQ(w.status, c.status) << c.name;
  }
  // one level less is still walked
  deep.erase(int(2 + MAX_TREE_DEPTH + 1));
  // Overwrites the last node with the page, so MAX_TREE_DEPTH nodes remain above it. This pins the
  // limit from the passing side.
  deep[int(2 + MAX_TREE_DEPTH)] = page;
  EXPECT_EQ(walkText(buildPdf(deep)).result, 1);
}

// Cuts the image at each byte before the table. A walk may still succeed on what is left, so only
// failures are judged: they must carry a negative status and, as walkText checks, an empty list.
TEST(WalkPageTree, TruncatedImagesFailCleanly) {
  std::string text = buildPdf({{1, kCatalog},
                               {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
                               {3, "<< /Type /Pages /Kids [5 0 R] >>"},
                               {4, "<< /Type /Page >>"},
                               {5, "<< /Type /Page /Rotate 90 >>"}});
  size_t xref = text.find("xref");
  for (size_t cut = 0; cut < xref; ++cut) {
    Walked w = walkText(text, cut);
    if (w.result < 0) {
      EXPECT_LT(w.status, 0) << cut;
    }
  }
}

// A tree of many pages, large enough to be read ahead on other threads:
// what the walk lists is what each page's own bytes and its root say, also for
// kids whose table offset is a byte off (found by the walk itself).
TEST(WalkPageTree, DensePagesAsTheirDictionariesSay) {
  const int pages = 20000;
  std::map<int, std::string> objects{{1, kCatalog}};
  std::string kids;
  for (int k = 0; k < pages; ++k) kids += std::to_string(k + 3) + " 0 R ";
  objects[2] = "<< /Type /Pages /MediaBox [0 0 612 792] /Rotate 90 /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>";
  const std::string padding(100, 'p');
  std::string expected;
  for (int k = 0; k < pages; ++k) {
    const int n = k + 3;
    const bool ownRotate = k % 7 == 0, ownBox = k % 13 == 0;
    objects[n] = "<< /Type /Page /Parent 2 0 R" + std::string(ownBox ? " /MediaBox [0 0 100 100]" : "") +
                 (ownRotate ? " /Rotate 180" : "") + " /Pad (" + padding + ") >>";
    const int flags = (ownBox ? 0 : int(INHERIT_MEDIABOX)) | (ownRotate ? 0 : int(INHERIT_ROTATE));
    expected += (k ? ";" : "") + std::to_string(n) + " 0" + (flags ? " " + std::to_string(flags) + " 2 2 2 2" : "");
  }
  std::string text = buildPdf(objects);
  // every 19th page's entry a byte into its header
  for (int n = 19; n < pages + 3; n += 19) {
    // The newline in front keeps "19 0 obj" from matching inside "119 0 obj"; the 1 added below
    // steps over it to the first digit.
    const std::string header = "\n" + std::to_string(n) + " 0 obj\n";
    const size_t at = text.find(header) + 1;
    char entry[24], moved[24];
    // Both entries are padded to the same 18 characters, so the replacement shifts nothing else in
    // the file. Searching from the end reaches the table first.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n", at);
    std::snprintf(moved, sizeof moved, "%010zu 00000 n", at + 1);
    text.replace(text.rfind(entry), std::strlen(moved), moved);
  }
  // Fails here if fewer pages or less padding shrink the source to 2 MiB or below, rather than
  // quietly testing a smaller walk.
  ASSERT_GT(text.size(), size_t(2) << 20);
  Walked w = walkText(text);
  ASSERT_EQ(w.result, pages);
  EXPECT_EQ(w.lines, expected);
  // An offset one byte off still leads to the header, so none of the moved entries may count as
  // broken.
  EXPECT_EQ(w.brokenKids, 0);

  // A second walk, with the image held here, since the pointers checked below lead into its bytes.
  SourceImage image;
  XrefTable table;
  TrailerRefs refs;
  readBuilt(text, &image, &table, &refs);
  PageList list;
  ASSERT_EQ(walkPageTree(image, refs.rootNumber, table, &list), pages);
  for (size_t k = 0; k < list.pages.count(); ++k) {
    const PageLine& line = list.pages[k];
    ASSERT_TRUE(line.dictOpen) << k;
    // dictOpen stands just behind the opening "<<", while dictClose() stands on the closing ">>",
    // so the two enclose the dictionary's contents.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(line.dictOpen) - 2, 2), "<<") << k;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(line.dictClose()), 2), ">>") << k;
    EXPECT_EQ(line.bufferEnd, image.end()) << k;
    if (k % 7 == 0) {
      ASSERT_TRUE(line.rotateKey()) << k;
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(line.rotateKey()), 11), "/Rotate 180") << k;
    } else {
      // An inherited /Rotate leaves the page's own key null, so callers must look to the supplying
      // node instead.
      EXPECT_FALSE(line.rotateKey()) << k;
    }
  }
}

// In the first case node 3 has /Rotate twice and the later one, 270, is noted. In the second,
// pages with their own /Rotate or with none to inherit do not end a run, and the repeated node 3
// supplies under its original number, so one note covers all its pages.
TEST(WalkPageTree, InheritedRotateNotedOnceForEachRunOfPages) {
  struct Case {
    const char* name;
    std::map<int, std::string> objects;
    std::string notes;
  };
  const std::string page = "<< /Type /Page >>";
  const std::vector<Case> cases = {
      {"nodes with and without their own, in turns",
       {{1, kCatalog},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Rotate 180 >>"},
        {3, "<< /Type /Pages /Kids [6 0 R 7 0 R] /Rotate 90 /Rotate 270 >>"},
        {4, "<< /Type /Pages /Kids [8 0 R 9 0 R] >>"},
        {5, "<< /Type /Pages /Kids [10 0 R] /Rotate 90 >>"},
        {6, page}, {7, page}, {8, page}, {9, "<< /Type /Page /Rotate 0 >>"}, {10, page}},
       "3:/Rotate 270;2:/Rotate 180;5:/Rotate 90"},
      {"a page of its own between two of the same node, and a repeated node",
       {{1, kCatalog},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R] >>"},
        {3, "<< /Type /Pages /Kids [5 0 R 6 0 R 5 0 R] /Rotate 90 >>"},
        {4, page}, {5, page}, {6, "<< /Type /Page /Rotate 0 >>"}},
       "3:/Rotate 90"},
      {"no node defines it", {{1, kCatalog}, {2, "<< /Type /Pages /Kids [3 0 R] >>"}, {3, page}}, ""},
  };
  for (const Case& c : cases) {
    std::string text = buildPdf(c.objects);
    SourceImage image;
    XrefTable table;
    TrailerRefs refs;
    readBuilt(text, &image, &table, &refs);
    PageList pages;
    ASSERT_GE(walkPageTree(image, refs.rootNumber, table, &pages), 0) << c.name;
    EXPECT_EQ(describeRotateKeys(pages), c.notes) << c.name;
    // each run's node is taken in turn, and a node out of turn is not
    size_t next = 0;
    for (size_t i = 0; i < pages.rotateKeyCount; ++i) {
      // Object 1 is the catalog and supplies no page. Asking for it must return null and leave the
      // position alone, or the next line would miss its note.
      EXPECT_EQ(takeNodeRotateKey(pages, &next, 1), nullptr) << c.name;
      EXPECT_EQ(takeNodeRotateKey(pages, &next, pages.rotateKeys[i].node), &pages.rotateKeys[i]) << c.name;
    }
    // Every note has been taken once and in order, with none left over.
    EXPECT_EQ(next, pages.rotateKeyCount) << c.name;
  }
}

// Climbing from a page is h / 2 at each step. Places divisible by 3 carry /Rotate, those by 5
// /MediaBox, and only the root has /Resources, so every page inherits flag 1 from object 2.
TEST(WalkPageTree, DenseDeepTreeAsItsNodesSay) {
  // a binary tree numbered level by level, as the walk never meets its nodes:
  // heap place h is object h + 1, its kids 2h and 2h + 1, the leaves pages
  const int leaves = 16384;
  const int arrayObject = 2 * leaves + 1;  // the /Kids of heap place 6, by reference
  std::map<int, std::string> objects{{1, kCatalog}};
  const std::string padding(100, 'p');
  for (int h = 1; h < 2 * leaves; ++h) {
    if (h >= leaves) {
      objects[h + 1] = "<< /Type /Page" + std::string(h % 7 == 0 ? " /Rotate 0" : "") + " /Pad (" + padding + ") >>";
      continue;
    }
    const std::string kids = "[" + std::to_string(2 * h + 1) + " 0 R " + std::to_string(2 * h + 2) + " 0 R]";
    std::string node = "<< /Type /Pages /Kids " + (h == 6 ? std::to_string(arrayObject) + " 0 R" : kids);
    if (h == 1) node += " /Resources << >>";
    // Gives 270 at place 3, 180 at 6, 90 at 9 and 0 at 12. A written 0 still makes the node a
    // supplier.
    if (h % 3 == 0) node += " /Rotate " + std::to_string(90 * (h % 4));
    if (h % 5 == 0) node += " /MediaBox [0 0 1 1]";
    objects[h + 1] = node + " >>";
    if (h == 6) objects[arrayObject] = kids;
  }
  // each page as the walk lists it, its suppliers found by climbing the heap
  std::string expected, notes;
  int lastRotateFrom = 0;
  for (int h = leaves; h < 2 * leaves; ++h) {
    int from[4] = {2, 2, 2, 2};
    int flags = INHERIT_RESOURCES;
    for (int up = h / 2; up >= 1; up /= 2) {
      // The flag is set at the first node met on the way up, and the test for it keeps farther
      // nodes from replacing that supplier.
      if (up % 3 == 0 && !(flags & INHERIT_ROTATE)) flags |= INHERIT_ROTATE, from[FROM_ROTATE] = up + 1;
      if (up % 5 == 0 && !(flags & INHERIT_MEDIABOX)) flags |= INHERIT_MEDIABOX, from[FROM_MEDIABOX] = up + 1;
    }
    // The page's own /Rotate clears only the flag; the nearest node above stays in the expected
    // line as the supplier.
    if (h % 7 == 0) flags &= ~INHERIT_ROTATE;
    expected += (expected.empty() ? "" : ";") + std::to_string(h + 1) + " 0 " + std::to_string(flags);
    for (int f : from) expected += " " + std::to_string(f);
    // A page that does not inherit leaves the last supplier as it was, so it does not start a new
    // run. The value comes back from the place number: object 7 is place 6, 6 % 4 is 2, and the
    // note reads "7:/Rotate 180".
    if ((flags & INHERIT_ROTATE) && from[FROM_ROTATE] != lastRotateFrom) {
      lastRotateFrom = from[FROM_ROTATE];
      const int up = lastRotateFrom - 1;
      notes += (notes.empty() ? "" : ";") + std::to_string(lastRotateFrom) + ":/Rotate " + std::to_string(90 * (up % 4));
    }
  }
  std::string text = buildPdf(objects);
  ASSERT_GT(text.size(), size_t(2) << 20);
  Walked w = walkText(text);
  ASSERT_EQ(w.result, leaves);
  EXPECT_EQ(w.lines, expected);
  EXPECT_EQ(w.rotateKeys, notes);
}

// Makes the first allocation fail, then the second, and so on, until a walk needs fewer than n and
// so finishes undisturbed. That ends the loop without a fixed count that would have to follow
// changes in the walk.
TEST(WalkPageTree, EveryAllocationFailureIsReported) {
  std::string text = buildPdf({{1, kCatalog},
                               {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
                               {3, "<< /Type /Pages /Kids [5 0 R] >>"},
                               {4, "<< /Type /Page >>"},
                               {5, "<< /Type /Page >>"}});
  SourceImage image;
  XrefTable table;
  TrailerRefs refs;
  readBuilt(text, &image, &table, &refs);
  for (long n = 1;; ++n) {
    PageList pages;
    platform::failAllocationAfter(n);
    int64_t result = walkPageTree(image, refs.rootNumber, table, &pages);
    // Read before the reset in the next line, which also turns the failures off before the results
    // are examined.
    long calls = platform::allocationCalls();
    platform::failAllocationAfter(0);
    if (calls < n) {
      EXPECT_EQ(result, 2);
      EXPECT_EQ(describe(pages), "5 0;4 0");
      break;
    }
    EXPECT_EQ(result, -1) << n;
    EXPECT_TRUE(lastStatus <= -145 && lastStatus >= -150) << lastStatus;
    EXPECT_TRUE(pages.pages.empty());
  }
}

}  // namespace
