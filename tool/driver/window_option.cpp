#include "tool/driver/window_option.h"

#include "tool/driver/argument_list.h"

// A PDF name is a source even when it begins with "/w": on POSIX that is an
// absolute path such as /work/a.pdf, and the front end never names one so.
bool isWindowOption(const char* argument) {
  return argument[0] == '/' && argument[1] == 'w' && !isPdfName(argument);
}

int64_t windowHandleOf(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  // handles travel as the decimal text of their 32-bit value
  uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + static_cast<uint32_t>(*text - '0');
  if (negative) value = 0u - value;
  return static_cast<int64_t>(static_cast<int32_t>(value));
}
