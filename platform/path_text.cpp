/*
 * Splits, measures and joins path texts by walking them from the front, one whole character at a
 * time, with the platform's characterLength giving each step. A scan can't start in the middle or
 * run backwards, since a byte alone does not tell whether it is the second half of a character.
 * The short overloads ask the platform whether its limit counts characters or bytes and pass the
 * answer to the long ones. Nothing here allocates or keeps state; results are byte offsets,
 * lengths or text in the caller's buffer.
 */
#include "platform/path_text.h"

#include <cstring>

#include "platform/platform.h"

size_t longestPath() {
  // One byte of the buffer is kept for the terminator, so the answer is at most 4095.
  size_t platformLimit = platform::maximumPathLength();
  return platformLimit < kPathBufferSize - 1 ? platformLimit : kPathBufferSize - 1;
}

size_t pathLimitLength(const char* text, size_t length, bool countsCharacters) {
  if (!countsCharacters) return length;
  size_t characters = 0;
  for (size_t i = 0; i < length; i += static_cast<size_t>(platform::characterLength(text + i))) ++characters;
  return characters;
}

size_t pathLimitLength(const char* text, size_t length) {
  return pathLimitLength(text, length, platform::pathLimitCountsCharacters());
}

size_t pathLimitPrefix(const char* text, size_t length, size_t limit, bool countsCharacters) {
  size_t i = 0;
  size_t counted = 0;
  while (i < length) {
    size_t characterBytes = static_cast<size_t>(platform::characterLength(text + i));
    size_t next = counted + (countsCharacters ? 1 : characterBytes);
    // Both tests come before i moves, so a character that crosses length or limit is left out
    // whole: with bytes counted and limit 4, a two-byte character at offset 3 gives 5 and the
    // answer stays 3.
    if (i + characterBytes > length || next > limit) break;
    i += characterBytes;
    counted = next;
  }
  return i;
}

size_t pathLimitPrefix(const char* text, size_t length, size_t limit) {
  return pathLimitPrefix(text, length, limit, platform::pathLimitCountsCharacters());
}

bool fitsPathLimit(const char* text, size_t length) {
  // The buffer test is in bytes, the platform's in its own unit, so neither covers the other.
  return length < kPathBufferSize && pathLimitLength(text, length) <= platform::maximumPathLength();
}

bool isPathSeparator(char c) {
  char separator = platform::pathSeparator();
  return c == separator || (separator == '\\' && c == '/');
}

namespace {

// "D:x.pdf" names x.pdf in drive D's current folder: the drive is folder, not
// name, or a match would be looked for beside the current folder instead.
size_t drivePrefixLength(const char* path) {
  bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
  return platform::pathSeparator() == '\\' && letter && path[1] == ':' ? 2 : 0;
}

}  // namespace

size_t namePartStart(const char* path) {
  size_t start = drivePrefixLength(path);
  size_t i = start;
  while (path[i]) {
    if (isPathSeparator(path[i])) start = i + 1;
    i += static_cast<size_t>(platform::characterLength(path + i));
  }
  return start;
}

size_t extensionStart(const char* path) {
  size_t dot = 0;
  bool found = false;
  size_t i = drivePrefixLength(path);
  while (path[i]) {
    if (isPathSeparator(path[i])) {
      // A dot in a folder name doesn't count: "a.b/c" has no extension.
      found = false;
    } else if (path[i] == '.' && i > 0) {
      dot = i;
      found = true;
    }
    i += static_cast<size_t>(platform::characterLength(path + i));
  }
  return found ? dot : i;
}

size_t characterBoundaryAtOrBefore(const char* text, size_t length, size_t limit) {
  return pathLimitPrefix(text, length, limit, false);
}

bool pathInCurrentFolder(const char* name, char* out, size_t outSize) {
  long folderLength = platform::currentFolder(out, outSize);
  if (folderLength < 0) return false;
  size_t length = static_cast<size_t>(folderLength);
  // the separator is added unless the folder text already ends in one
  bool endsInSeparator = length > 0 && isPathSeparator(out[length - 1]) &&
                         characterBoundaryAtOrBefore(out, length, length - 1) == length - 1;
  size_t nameLength = std::strlen(name);
  size_t total = length + (endsInSeparator ? 0 : 1) + nameLength;
  // total leaves out the terminator: "/tmp" and "a.pdf" make 10 and need 11 bytes.
  if (total + 1 > outSize) return false;
  if (!endsInSeparator) out[length++] = platform::pathSeparator();
  std::memcpy(out + length, name, nameLength + 1);
  return fitsPathLimit(out, total);
}
