// UTF-8 sequences as both platforms step over them in path texts.
#ifndef ORVANE_PLATFORM_UTF8_SEQUENCE_H
#define ORVANE_PLATFORM_UTF8_SEQUENCE_H

namespace platform {

// Length of a well-formed UTF-8 sequence at text, or 1 for any other byte
// (a stray byte is a character of its own, as the shell takes it).
inline int utf8SequenceLength(const unsigned char* text) {
  unsigned char c = text[0];
  int length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 1;
  if (c >= 0xF5) length = 1;
  if (length == 1) return 1;
  // the second byte's range excludes overlong forms, surrogates and code points past U+10FFFF
  unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
  unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
  if (text[1] < low || text[1] > high) return 1;
  for (int i = 2; i < length; ++i)
    if (text[i] < 0x80 || text[i] > 0xBF) return 1;
  return length;
}

}  // namespace platform

#endif
