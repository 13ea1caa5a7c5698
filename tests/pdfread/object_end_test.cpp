// Where the writer takes an object to end, streams above all.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tool/pdfread/object_end.h"

namespace {

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Length of the object that starts the text, or -1 when it has no end.
long objectLength(const std::string& text) {
  const uint8_t* end = findWrittenObjectEnd(bytes(text), bytes(text) + text.size());
  return end ? static_cast<long>(end - bytes(text)) : -1;
}

TEST(WrittenObjectEnd, Cases) {
  struct Case {
    const char* name;
    std::string object;  // the object; what follows it is added below
    bool ends;
  } cases[] = {
      {"dictionary", "1 0 obj\n<< /A (endobj) /B << /C 1 >> >>\nendobj", true},
      {"comment holding endobj", "1 0 obj\n% endobj here\n(x)\nendobj", true},
      {"stream by length", "1 0 obj\n<< /Length 20 >>\nstream\nendstream\n2 0 obj\nx\nendstream\nendobj", true},
      {"length with CR LF", "1 0 obj\n<< /Length 9 >>\nstream\r\nendstream\r\nendstream\nendobj", true},
      {"wrong length: first endstream", "1 0 obj\n<< /Length 3 >>\nstream\nabcdef\nendstream\nendobj", true},
      {"indirect length: first endstream", "1 0 obj\n<< /Length 9 0 R >>\nstream\nabc\nendstream\nendobj", true},
      {"no endstream", "1 0 obj\n<< /Length 3 >>\nstream\nabc and more bytes to pass fifteen", false},
      {"damaged stream keyword", "1 0 obj\n<< /Length 3 >>\ns\x80" "ream\nabc\nendstream\nendobj", true},
      {"dictionary not closed", "1 0 obj\n<< /A 1 /B 2 and so on", false},
      {"no endobj", "1 0 obj\n(x) ", false},
      // "endobj", "stream" or "%" inside strings and stream data end nothing
      {"literal string", "1 0 obj\n(text endobj more)\nendobj", true},
      {"nested and escaped parentheses", "1 0 obj\n(a (b) \\) endobj (c) \\( d)\nendobj", true},
      {"strings in an array", "1 0 obj\n[(50%) (endobj) (stream)] endobj", true},
      {"hexadecimal string", "1 0 obj\n[<656e64 endobj 6f626a> <25>]\nendobj", true},
      {"stream data by length", "1 0 obj\n<< /Length 14 >>\nstream\n(x) endobj\n%\nendstream\nendobj", true},
      {"stream data without length", "1 0 obj\n<< /Length 9 0 R >>\nstream\nendobj\nendstream\nendobj", true},
      // a string that never closes is no string: the first "endobj" still ends the object
      {"unclosed string", "1 0 obj\n[(x <y endobj", true},
  };
  for (const Case& c : cases) {
    std::string text = c.object + "\n3 0 obj\n(after)\nendobj\n";
    if (!c.ends) text = c.object;
    EXPECT_EQ(c.ends ? static_cast<long>(c.object.size()) : -1, objectLength(text)) << c.name;
  }
}

TEST(WrittenObjectEnd, EndobjAtTheVeryEndIsNotTaken) {
  // a byte must follow "endobj"
  EXPECT_EQ(-1, objectLength("1 0 obj\n(x)\nendobj"));
  EXPECT_EQ(18, objectLength("1 0 obj\n(x)\nendobj\n"));
}

TEST(StreamData, LengthIsTrustedOnlyWhereEndstreamStands) {
  std::string dict = " /Length 5 ";
  const uint8_t* from = bytes(dict);
  const uint8_t* to = from + dict.size();
  struct Case {
    std::string afterKeyword;
    long passed;  // bytes up to and including the "endstream" taken
  } cases[] = {
      {"\nabcde\nendstream", 16},
      {"\r\nabcde endstream", 17},
      {"\nabcdeendstream", 15},
      {"\nendstreamX\nendstream", 10},  // 5 bytes on stands no "endstream": the first one found
      {"\nab", -1},
  };
  for (const Case& c : cases) {
    const uint8_t* b = bytes(c.afterKeyword);
    const uint8_t* end = passStreamData(b, b + c.afterKeyword.size(), from, to);
    EXPECT_EQ(c.passed, end ? static_cast<long>(end - b) : -1) << c.afterKeyword;
  }
}

TEST(StreamData, LengthThatNoReadingAgreesWithIsReportedForCorrection) {
  struct Case {
    std::string object;
    long correctedTo;   // -1: nothing to correct
    std::string value;  // the bytes to replace; "" for an entry to go in before ">>"
    long lengthObject = -1;
  } cases[] = {
      {"1 0 obj\n<< /Length 3 >>\nstream\nabcdef\nendstream\nendobj", 6, "3"},
      {"1 0 obj\n<< /Length 99999 /F 1 >>\nstream\r\nabc\r\nendstream\nendobj", 3, "99999"},
      {"1 0 obj\n<< /Length -4 >>\nstream\nab\nendstream\nendobj", 2, "-4"},
      {"1 0 obj\n<< /Length 2.5 >>\nstream\nab\nendstream\nendobj", 2, "2.5"},
      {"1 0 obj\n<< /Length 9 0 R >>\nstream\nabc\nendstream\nendobj", 3, "9 0 R", 9},
      {"1 0 obj\n<< /Length 9\n0  R>>\nstream\nabc\nendstream\nendobj", 3, "9\n0  R", 9},
      {"1 0 obj\n<< /F 1 >>\nstream\nabc\nendstream\nendobj", 3, ""},
      {"1 0 obj\n<< /Length 9 >>\nstream   \r\nab\ncd\nendstream\nendobj", 5, "9"},
      // every start of the data that readers take keeps a /Length that reaches "endstream"
      {"1 0 obj\n<< /Length 6 >>\nstream\nabcdef\nendstream\nendobj", -1, ""},
      {"1 0 obj\n<< /Length 6 >>\nstream \r\nabcdef\nendstream\nendobj", -1, ""},
      {"1 0 obj\n<< /Length 6 >>\nstream\t\nabcdef\nendstream\nendobj", -1, ""},
      {"1 0 obj\n<< /Length 6 >>\nstream\rabcdef\nendstream\nendobj", -1, ""},
      {"1 0 obj\n<< /Length 7 >>\nstream\r\nabcde\nendstream\nendobj", -1, ""},
      {"1 0 obj\n<< /Length 6 >>\nstream\r\nabcdefendstream\nendobj", -1, ""},
  };
  for (const Case& c : cases) {
    std::string text = c.object + "\n";
    LengthCorrection correction;
    ASSERT_NE(nullptr, findWrittenObjectEnd(bytes(text), bytes(text) + text.size(), &correction)) << c.object;
    if (c.correctedTo < 0) {
      EXPECT_EQ(nullptr, correction.valueStart) << c.object;
      continue;
    }
    ASSERT_NE(nullptr, correction.valueStart) << c.object;
    EXPECT_EQ(c.correctedTo, correction.length) << c.object;
    EXPECT_EQ(c.lengthObject, correction.lengthObject) << c.object;
    std::string value(reinterpret_cast<const char*>(correction.valueStart),
                      static_cast<size_t>(correction.valueEnd - correction.valueStart));
    EXPECT_EQ(c.value, value) << c.object;
    if (c.value.empty()) {
      EXPECT_EQ(0, std::memcmp(correction.valueStart, ">>", 2)) << c.object;
    }
  }
}

}  // namespace
