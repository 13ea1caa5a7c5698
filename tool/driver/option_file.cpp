#include "tool/driver/option_file.h"

#include "platform/code_page_text.h"

namespace {

const int END_OF_FILE = -1;

// Next byte of the file, or END_OF_FILE; a read failure counts as the end.
inline int nextByte(OptionFile* f) {
  if (f->position == f->filled) {
    if (f->atEnd) return END_OF_FILE;
    int64_t n = platform::readBytes(f->file, f->window, sizeof f->window);
    if (n <= 0) {
      f->atEnd = true;
      return END_OF_FILE;
    }
    f->position = 0;
    f->filled = static_cast<size_t>(n);
  }
  return f->window[f->position++];
}

// Put the byte just read back (only ever one).
inline void pushBack(OptionFile* f) { --f->position; }

inline bool isLineEnd(int c) { return c == '\n' || c == '\r'; }

}  // namespace

bool openOptionFile(const char* path, OptionFile* optionFile) {
  optionFile->position = optionFile->filled = 0;
  optionFile->atEnd = false;
  optionFile->utf8 = false;
  if (!platform::openForReading(path, &optionFile->file)) return false;
  // a UTF-8 file says so by its byte order mark (the front end's and editors'
  // do), which is no part of the first word; without one the file is in the
  // system's code page
  static const int kMark[3] = {0xEF, 0xBB, 0xBF};
  int matched = 0;
  while (matched < 3 && nextByte(optionFile) == kMark[matched]) ++matched;
  if (matched == 3) optionFile->utf8 = true;
  else optionFile->position = 0;
  return true;
}

long readOptionToken(OptionFile* f, ByteBuffer* token) {
  token->clear();
  int c;
  for (;;) {
    c = nextByte(f);
    if (c == ' ' || isLineEnd(c)) continue;
    if (c == END_OF_FILE) return TOKEN_NONE;
    if (c != ';') break;
    // a comment runs to the end of its line
    do c = nextByte(f);
    while (c != END_OF_FILE && !isLineEnd(c));
    if (c == END_OF_FILE) return TOKEN_NONE;
  }

  if (c == '"' || c == '\'') {
    int quote = c;
    for (;;) {
      c = nextByte(f);
      if (c == quote || c == END_OF_FILE) break;
      // an unclosed quote ends with its line; the line end separates as usual
      if (isLineEnd(c)) {
        pushBack(f);
        break;
      }
      if (token->used() == kLongestToken) return TOKEN_TOO_LONG;
      if (!token->appendByte(static_cast<uint8_t>(c))) return TOKEN_NO_MEMORY;
    }
  } else {
    do {
      if (token->used() == kLongestToken) return TOKEN_TOO_LONG;
      if (!token->appendByte(static_cast<uint8_t>(c))) return TOKEN_NO_MEMORY;
      c = nextByte(f);
    } while (c != END_OF_FILE && c != ' ' && !isLineEnd(c));
  }
  if (!f->utf8 && !platform::codePageTextToPathText(token)) return TOKEN_NO_MEMORY;
  if (!token->appendByte(0)) return TOKEN_NO_MEMORY;
  return static_cast<long>(token->used() - 1);
}
