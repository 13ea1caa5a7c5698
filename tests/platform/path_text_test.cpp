// Path parts and output names over byte strings, with two-byte characters
// stepped over whole when paths are Shift-JIS.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/path_text.h"
#include "platform/platform.h"
#include "tool/driver/batch_driver.h"
#include "tool/driver/name_pattern.h"

namespace {

struct ParseCase {
  const char* path;
  size_t name;
  size_t extension;
};

TEST(PathText, NamePartAndExtension) {
  const ParseCase cases[] = {
      {"/in/document.pdf", 4, 12}, {"document.pdf", 0, 8}, {"/in/x/", 6, 6},
      {"a.b/c", 4, 5},  // a "." in the folder is no extension
      {".pdf", 0, 4},   // nor one at the first position
      {"/in/.pdf", 4, 4}, {"", 0, 0},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(namePartStart(c.path), c.name) << c.path;
    EXPECT_EQ(extensionStart(c.path), c.extension) << c.path;
  }
}

// Shift-JIS "表" is 0x95 0x5C: its second byte has the value of a backslash.
class ShiftJisPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("LC_ALL");
    saved_ = old ? old : "";
    hadValue_ = old != nullptr;
    setenv("LC_ALL", "ja_JP.SJIS", 1);
    if (!platform::pathCodePageIsShiftJis()) GTEST_SKIP() << "the character set is fixed for this process";
  }
  void TearDown() override {
    if (hadValue_)
      setenv("LC_ALL", saved_.c_str(), 1);
    else
      unsetenv("LC_ALL");
  }
  std::string saved_;
  bool hadValue_ = false;
};

TEST_F(ShiftJisPaths, SecondByteIsNoSeparatorOrDot) {
  EXPECT_EQ(platform::characterLength("\x95\\"), 2);
  EXPECT_EQ(platform::characterLength("\x95"), 1);  // a lead byte before the terminator stands alone
  if (platform::pathSeparator() == '\\') {
    // "d\表.pdf": the name part starts after the real backslash only
    EXPECT_EQ(namePartStart("d\\\x95\\.pdf"), 2u);
    EXPECT_EQ(namePartStart("\x95\\x.pdf"), 0u);
  }
  // "表" followed by "." : the dot is found after the two-byte character
  EXPECT_EQ(extensionStart("\x95\\.pdf"), 2u);
  // cutting never splits a character: a cut at 1 inside "表" goes back to 0
  EXPECT_EQ(characterBoundaryAtOrBefore("\x95\\a", 3, 1), 0u);
  EXPECT_EQ(characterBoundaryAtOrBefore("\x95\\a", 3, 2), 2u);
}

// A path limit in bytes (POSIX) or in characters (Windows): "ab" and three
// times "表" is 8 bytes and 5 characters.
TEST_F(ShiftJisPaths, LimitCountsBytesOrCharactersAndKeepsCharactersWhole) {
  const char text[] = "ab\x95\\\x95\\\x95\\";
  const size_t length = sizeof text - 1;
  EXPECT_EQ(pathLimitLength(text, length, false), 8u);
  EXPECT_EQ(pathLimitLength(text, length, true), 5u);
  struct {
    size_t limit;
    size_t bytesCut;
    size_t charactersCut;
  } const cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 2, 4}, {4, 4, 6}, {5, 4, 8}, {7, 6, 8}, {8, 8, 8}, {9, 8, 8}};
  for (const auto& c : cases) {
    EXPECT_EQ(pathLimitPrefix(text, length, c.limit, false), c.bytesCut) << c.limit;
    EXPECT_EQ(pathLimitPrefix(text, length, c.limit, true), c.charactersCut) << c.limit;
  }
}

// The default name's cut at 252 bytes, as POSIX counts, never inside "表"
// (Windows counts characters: the command-line tables run it under Wine).
TEST_F(ShiftJisPaths, DefaultNameCutKeepsCharactersWhole) {
  ASSERT_FALSE(platform::pathLimitCountsCharacters());
  auto kanji = [](size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) text += "\x95\\";
    return text;
  };
  struct {
    std::string stem;
    std::string cut;
  } const cases[] = {
      {"a" + kanji(126), "a" + kanji(126)},  // 253 bytes stay whole
      {"a" + kanji(127), "a" + kanji(125)},  // byte 252 is a lead byte
      {kanji(127), kanji(126)},
      {kanji(254), kanji(126)},
  };
  char out[kPathBufferSize];
  for (const auto& c : cases) {
    std::string source = c.stem + ".pdf";
    ASSERT_EQ(buildOutputPath(source.c_str(), source.c_str(), nullptr, out, sizeof out), 0) << c.stem.size();
    EXPECT_EQ(std::string(out), c.cut + "-r.pdf") << c.stem.size();
  }
}

TEST_F(ShiftJisPaths, PatternTakesWholeCharacters) {
  // "?" stands for the whole two-byte character "表"
  char name[64] = "?x.pdf";
  ASSERT_GE(applyNamePattern("\x95\\abc.pdf", name, sizeof name), 0);
  EXPECT_STREQ(name, "\x95\\x.pdf");
}

struct PatternCase {
  const char* source;
  const char* pattern;
  const char* expected;
};

std::string nativePath(const char* text) {
  std::string path = text;
  for (char& c : path)
    if (c == '\\') c = platform::pathSeparator();
  return path;
}

TEST(NamePattern, Table) {
  const PatternCase cases[] = {
      // the examples of the output-name rules
      {"C:\\in\\document.pdf", "new_*.pdf", "new_ment.pdf"},
      {"C:\\in\\document.pdf", "*-r.pdf", "document.pdf"},
      {"C:\\in\\document.pdf", "??_x.pdf", "do_x.pdf"},
      {"C:\\in\\a.pdf", "??_x.pdf", "a_x.pdf"},
      {"C:\\in\\document.pdf", "out.pdf", "out.pdf"},
      // a folder part of the output name stays in front
      {"C:\\in\\document.pdf", "C:\\out\\*.pdf", "C:\\out\\document.pdf"},
      {"C:\\in\\document.pdf", "C:\\out\\??.pdf", "C:\\out\\do.pdf"},
      // a star longer than the source stem takes nothing
      {"C:\\in\\ab.pdf", "abcd*.pdf", "abcd.pdf"},
      // "?" before the star takes the source character
      {"C:\\in\\document.pdf", "?x?*.pdf", "dxcument.pdf"},
      // extension: "?" and "*" over the source's extension
      {"C:\\in\\a.pdf", "b.?d?", "b.pdf"},
      {"C:\\in\\a.pdf", "b.x*", "b.xdf"},
      {"C:\\in\\a.pdf", "b.????", "b.pdf"},
      {"C:\\in\\a.pdf", "b.*", "b.pdf"},
      {"C:\\in\\a", "b.?x", "b.x"},  // a source without extension gives nothing
      // no extension in the result: "?" left unreplaced remain
      {"C:\\in\\a.pdf", "???", "a??"},
      // star stem and star extension together
      {"C:\\in\\report.final.pdf", "*.*", "report.final.pdf"},
  };
  for (const PatternCase& c : cases) {
    std::string source = nativePath(c.source);
    std::string pattern = nativePath(c.pattern);
    char name[256];
    std::snprintf(name, sizeof name, "%s", pattern.c_str());
    long length = applyNamePattern(source.c_str(), name, sizeof name);
    EXPECT_EQ(std::string(name), nativePath(c.expected)) << c.source << " + " << c.pattern;
    EXPECT_EQ(length, static_cast<long>(std::strlen(name)));
  }
}

TEST(NamePattern, AnyTextsGiveABoundedResult) {
  const char alphabet[] = "ab.?*\\/:\x81\x95";
  uint32_t seed = 99;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  auto text = [&](size_t most) {
    std::string t;
    size_t length = next() % most;
    for (size_t i = 0; i < length; ++i) t += alphabet[(next() >> 8) % (sizeof alphabet - 1)];
    return t;
  };
  for (int round = 0; round < 5000; ++round) {
    std::string source = text(30);
    std::string pattern = text(30);
    char name[64];
    std::snprintf(name, sizeof name, "%s", pattern.c_str());
    long length = applyNamePattern(source.c_str(), name, sizeof name);
    ASSERT_GE(length, 0) << source << " + " << pattern;  // never longer than both texts together
    EXPECT_EQ(static_cast<size_t>(length), std::strlen(name));
    EXPECT_LE(static_cast<size_t>(length), source.size() + pattern.size());
  }
}

TEST(NamePattern, ResultThatDoesNotFitLeavesTheNameAlone) {
  std::string stem(200, 's');
  std::string source = "/in/" + stem + ".pdf";
  char name[32] = "*.pdf";
  EXPECT_EQ(applyNamePattern(source.c_str(), name, sizeof name), -1);
  EXPECT_STREQ(name, "*.pdf");
}

}  // namespace
