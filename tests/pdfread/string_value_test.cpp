// The bytes of literal and hexadecimal strings, as the Encrypt dictionary's
// entries and the strings an encrypted file's copies carry are read.
#include <gtest/gtest.h>

#include <string>

#include "tool/pdfread/string_value.h"

namespace {

// The length ends right after the closing delimiter, so text behind the string shows where
// decoding stops: "(abc) rest" gives 5.
struct Case {
  const char* name;
  std::string token;
  std::string bytes;  // what it stands for
  size_t length;      // of the token; 0: no string
};

}  // namespace

TEST(StringValue, Decodes) {
  // An octal escape takes at most three digits, so \1234 is byte 0x53, "S", and then a plain "4".
  // The missing second digit of "<414>" counts as 0, which makes 0x40, "@". The octal answer is
  // built with an explicit length because it begins with a zero byte.
  const Case cases[] = {
      {"plain", "(abc) rest", "abc", 5},
      {"nested parentheses", "(a(b)c)", "a(b)c", 7},
      {"escapes", "(\\n\\r\\t\\b\\f\\(\\)\\\\)", "\n\r\t\b\f()\\", 18},
      {"octal, one to three digits", "(\\0\\12\\1234)", std::string("\0\n", 2) + "S4", 12},
      {"a backslash before a line end joins the lines", "(a\\\r\nb\\\nc)", "abc", 10},
      {"a line end inside is a line feed", "(a\r\nb\rc)", "a\nb\nc", 8},
      {"an unknown escape is the byte itself", "(\\q)", "q", 4},
      {"hexadecimal, blanks between", "<41 42\n43>", "ABC", 10},
      {"an odd last digit", "<414>", "A@", 5},
      {"empty", "()", "", 2},
      {"unclosed literal", "(abc", "", 0},
      {"unclosed hexadecimal", "<4142", "", 0},
      {"no hexadecimal digit", "<41x2>", "", 0},
      {"a dictionary is no string", "<< /A 1 >>", "", 0},
      {"an escape at the end", "(ab\\", "", 0},
  };
  for (const Case& c : cases) {
    ByteBuffer out;
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(c.token.data());
    const uint8_t* after = decodeStringValue(begin, begin + c.token.size(), &out);
    // A token that is no string is judged by the null result alone; what the buffer holds then is
    // left open.
    if (c.length == 0) {
      EXPECT_EQ(after, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(after, nullptr) << c.name;
    EXPECT_EQ(size_t(after - begin), c.length) << c.name;
    // The pointer is read only when bytes were written, so "()" compares as an empty string.
    const std::string bytes = out.used() ? std::string(reinterpret_cast<const char*>(out.data()), out.used()) : "";
    EXPECT_EQ(bytes, c.bytes) << c.name;
  }
}
