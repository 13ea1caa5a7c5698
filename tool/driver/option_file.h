// Option files: arguments of the tool in a text file, one or more per line.
#ifndef ORVANE_DRIVER_OPTION_FILE_H
#define ORVANE_DRIVER_OPTION_FILE_H

#include <cstddef>
#include <cstdint>

#include "platform/block.h"
#include "platform/platform.h"

// An option file open for reading, with a window of its bytes.
struct OptionFile {
  platform::File file;
  uint8_t window[4096];
  size_t position = 0;
  size_t filled = 0;
  bool atEnd = false;
  bool utf8 = false;  // began with a UTF-8 byte order mark

  OptionFile() = default;
  OptionFile(const OptionFile&) = delete;
  OptionFile& operator=(const OptionFile&) = delete;
  ~OptionFile() { platform::closeFile(&file); }
};

bool openOptionFile(const char* path, OptionFile* optionFile);

// Results of readOptionToken besides a length.
constexpr long TOKEN_NONE = -1;       // the file holds no further token
constexpr long TOKEN_NO_MEMORY = -2;  // the token buffer could not grow
constexpr long TOKEN_TOO_LONG = -3;   // longer than any argument can be

// No argument of the tool is longer; a token beyond it is refused whole.
constexpr size_t kLongestToken = 16u << 20;

// Read the next token into token (NUL-terminated, up to kLongestToken bytes)
// and answer its length: 0 for an empty quoted token, TOKEN_NONE at the end
// of the file.
long readOptionToken(OptionFile* optionFile, ByteBuffer* token);

#endif
