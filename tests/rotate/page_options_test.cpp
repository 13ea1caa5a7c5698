// Page lists and angles over a document of pages whose entries were read.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/rotate/rotate_fixtures.h"
#include "tool/rotate/page_list.h"
#include "tool/rotate/page_rotation.h"

namespace {

// P pages, page j is object j + 1, each read with rotation `initial`.
void makePages(WorkingSet* set, int pages, int initial) {
  // The lookup tables hold pages + 1 entries because they are indexed by object number, and object
  // numbers start at 1. pageObjects is the exception, going by position from 0.
  set->pageCount = pages;
  set->highestObject = pages;
  // A failed ASSERT leaves makePages alone, not the test that called it; the caller would carry on
  // with a half-built set.
  ASSERT_TRUE(set->editStart.allocate(pages + 1, POSITION_UNSET));
  ASSERT_TRUE(set->editEnd.allocate(pages + 1, POSITION_UNSET));
  ASSERT_TRUE(set->pageRotation.allocate(pages + 1, 0));
  ASSERT_TRUE(set->pageObjects.allocate(pages + 1, 0));
  ASSERT_TRUE(set->pageSelected.allocate(pages + 1, 0));
  for (int j = 0; j < pages; ++j) {
    set->pageObjects[j] = j + 1;
    // No file text lies behind these two numbers. The start just has to differ from POSITION_UNSET
    // for the page to count as read.
    set->editStart[j + 1] = 100;
    set->editEnd[j + 1] = 99;
    set->pageRotation[j + 1] = initial;
  }
}

std::vector<int> rotationsAfter(int pages, int initial, const std::vector<std::string>& tokens) {
  WorkingSet set;
  makePages(&set, pages, initial);
  // applyPageOptions gets pointers into this object, so it has to stay alive until the call
  // returns.
  const rotatetest::RunTokens run(tokens);
  applyPageOptions(&set, run.text.data(), run.offsets.data(), run.count());
  std::vector<int> out;
  // Rotations are stored by object number; with page j at object j + 1 the result also comes out
  // in page order.
  for (int j = 0; j < pages; ++j) out.push_back(set.pageRotation[j + 1]);
  return out;
}

// The pages (1-based) that a list turns by 90 on a document of 20 pages.
std::set<int> chosen(const std::string& list) {
  // Pages start at 0 and turn once, so a chosen page stands at 90. One that turned twice would
  // stand at 180 and be missing from the set.
  std::vector<int> r = rotationsAfter(20, 0, {list, "/r90"});
  std::set<int> pages;
  for (int j = 0; j < 20; ++j)
    if (r[j] == 90) pages.insert(j + 1);
  return pages;
}

std::set<int> range(int from, int to) {
  std::set<int> s;
  for (int i = from; i <= to; ++i) s.insert(i);
  return s;
}

// rN counts from the end: on 20 pages r3 is page 18 and r19 is page 2. Ranges may run backwards
// (8-5 gives 5 to 8) and are cut to the document, so 18-30 gives 18 to 20 and r30-2 starts at page
// 1. A single number outside the document chooses nothing. An unexpected character ends the list
// but keeps what came before it, as 3x5 gives page 3.
TEST(PageOptions, PageListsChooseThesePages) {
  struct Case {
    const char* list;
    std::set<int> pages;
  } cases[] = {
      {"/p1,5-8,15-", [] { auto s = range(15, 20); s.insert(1); auto m = range(5, 8); s.insert(m.begin(), m.end()); return s; }()},
      {"/p-3", range(1, 3)},
      {"/p8-5", range(5, 8)},
      {"/p0", {}},
      {"/p0-2", range(1, 2)},
      {"/p0-", range(1, 20)},
      {"/p25", {}},
      {"/p25-", {}},
      {"/p18-30", range(18, 20)},
      {"/p3x5", {3}},
      {"/p", {}},
      {"-P2,,4", {2, 4}},
      {"/p99999999999999999999", {}},
      {"/podd", {1, 3, 5, 7, 9, 11, 13, 15, 17, 19}},
      {"/pEVEN,1", {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20}},
      {"/pr1", {20}},
      {"/p1,r3-r1", {1, 18, 19, 20}},
      {"/pr3-", range(18, 20)},
      {"/p-r19", range(1, 2)},
      {"/pr1-r2", range(19, 20)},
      {"/p18-r1", range(18, 20)},
      {"/pr20", {1}},
      {"/pr21", {}},
      {"/pr0", {}},
      {"/pr30-2", range(1, 2)},
      {"/pr99999999999-", range(1, 20)},
      {"/podd3", {}},  // no word: the list ends there
      // a range keeps the pages of it that its word names
      {"/p3-8:odd", {3, 5, 7}},
      {"/p-6:EVEN,19", {2, 4, 6, 19}},
      {"/pr5-:even", {16, 18, 20}},
      {"/p7:odd,8:odd", {7}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.pages, chosen(c.list)) << c.list;
}

// An angle applies to the pages of the latest list, or to all pages before the first list: /r90
// /p2 /r180 gives 90, then 90 + 180 = 270 on page 2. Angles other than quarter turns are ignored,
// and so are unknown tokens, which leave the current list in force.
TEST(PageOptions, AnglesAccumulateAndOnlyRightAnglesCount) {
  struct Case {
    std::vector<std::string> tokens;
    int initial;
    std::vector<int> expected;
  } cases[] = {
      {{"/r90", "/r90"}, 0, {180, 180, 180}},
      {{"/r90", "/p2", "/r180"}, 0, {90, 270, 90}},
      {{"/R270"}, 90, {0, 0, 0}},
      {{"/r45"}, 0, {0, 0, 0}},
      {{"/rx"}, 0, {0, 0, 0}},
      {{"/r360"}, 90, {90, 90, 90}},
      {{"/p2", "x", "/n", "/r90"}, 0, {0, 90, 0}},
      // a value read as -90 (written -450) is only changed when the sum fits
      {{"/r0"}, -90, {-90, -90, -90}},
      {{"/r90"}, -90, {0, 0, 0}},
      // absolute angles take their place in the order
      {{"/a0"}, 270, {0, 0, 0}},
      {{"/a90", "/r90"}, 270, {180, 180, 180}},
      {{"/r90", "/p2", "-A270"}, 0, {90, 270, 90}},
      {{"/a45", "/ax", "/a"}, 90, {90, 90, 90}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, rotationsAfter(3, c.initial, c.tokens)) << c.tokens[0];
}

// This check is stricter than the reading of a list above: 3x is refused here, though /p3x5 still
// chooses page 3. An empty item is accepted between two commas but not at either end, and a colon
// needs a range before it and exactly one word after it.
TEST(PageOptions, PageListTextsThatTheTestPassTakes) {
  struct Case {
    const char* list;
    bool taken;
  } cases[] = {
      {"1,5-8,15-", true}, {"-", true},      {"5-3", true},       {"1,,2", true},   {"odd", true},
      {"Even,r2", true},   {"r3-r1", true},  {"1-r1,portrait", true}, {"LANDSCAPE", true},
      {"", false},         {",1", false},    {"1,", false},       {"odd,", false},  {"odds", false},
      {"odd-2", false},    {"r", false},     {"1-r", false},      {"3x", false},    {"rr1", false},
      {"1;2", false},      {"por", false},
      {"2-9:landscape", true}, {"r3-:Odd,1", true}, {"-4:even", true}, {":odd", false}, {"1:", false},
      {"1:odds", false},   {"1:odd:even", false}, {"odd:odd", false}, {"1:odd2", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.taken, isPageListText(c.list)) << c.list;
  // The answer is true as soon as one item uses portrait or landscape, alone or after a colon. Odd
  // and even depend on the position alone and do not count.
  EXPECT_TRUE(pageListNamesShapes("1,portrait"));
  EXPECT_TRUE(pageListNamesShapes("Landscape"));
  EXPECT_TRUE(pageListNamesShapes("2-9:landscape"));
  EXPECT_FALSE(pageListNamesShapes("odd,r2"));
}

TEST(PageOptions, PagesNotReadAndRepeatedPages) {
  WorkingSet set;
  makePages(&set, 3, 0);
  set.editStart[2] = POSITION_UNSET;  // page 2 not read
  // Object 1 now stands at positions 1 and 3, so one /r90 reaches it twice and leaves 0 + 90 + 90
  // = 180.
  set.pageObjects[2] = 1;             // page 3 is object 1 again
  const char text[] = "/r90";
  int32_t offset = 0;
  applyPageOptions(&set, text, &offset, 1);
  EXPECT_EQ(180, set.pageRotation[1]);
  EXPECT_EQ(0, set.pageRotation[2]);
}

// Multiples of 90 are brought into 0 to 270, so -450 + 720 gives 270; other values count as 0. The
// last case lies beyond 32 bits and is no multiple of 90, as its remainder is 10.
TEST(PageOptions, NormalisedRotations) {
  struct Case {
    long long written;
    int read;
  } cases[] = {{0, 0},    {90, 90}, {180, 180}, {270, 270}, {450, 90}, {45, 0}, {-90, 270},
               {-360, 0}, {-450, 270}, {-45, 0},  {360, 0},   {720, 0},  {1, 0}, {-1000000000000, 0}};
  for (const Case& c : cases) EXPECT_EQ(c.read, normaliseRotation(c.written)) << c.written;
}

}  // namespace
