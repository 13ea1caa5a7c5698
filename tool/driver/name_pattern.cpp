#include "tool/driver/name_pattern.h"

#include <cstring>

#include "platform/path_text.h"
#include "platform/platform.h"

namespace {

size_t charLength(const char* text) { return static_cast<size_t>(platform::characterLength(text)); }

// A bounded output text; overflow is remembered and reported at the end.
struct Builder {
  char* text;
  size_t capacity;
  size_t length;
  bool overflow;

  void append(const char* bytes, size_t count) {
    if (overflow || count > capacity - 1 - length) {
      overflow = true;
      return;
    }
    std::memcpy(text + length, bytes, count);
    length += count;
    text[length] = 0;
  }
};

// Copy pattern[0, patternEnd) onto out, a "?" taking the source character at
// the same position (source[0, sourceEnd)) where the source has one. Stops at
// the first "*" when stopAtStar is set; answers the pattern offset reached and
// leaves *sourceAt at the source character of the same position.
size_t copyWithQuestionMarks(const char* pattern, size_t patternEnd, const char* source, size_t sourceEnd,
                             size_t* sourceAt, bool stopAtStar, Builder* out) {
  size_t p = 0;
  size_t s = 0;
  while (p < patternEnd) {
    if (stopAtStar && pattern[p] == '*') break;
    size_t pLength = charLength(pattern + p);
    size_t sLength = s < sourceEnd ? charLength(source + s) : 0;
    if (pattern[p] == '?' && s < sourceEnd)
      out->append(source + s, sLength);
    else
      out->append(pattern + p, pLength);
    p += pLength;
    s += sLength;
  }
  *sourceAt = s;
  return p;
}

// Remove every "?" from text[from, to); answers the new end.
size_t removeQuestionMarks(char* text, size_t length, size_t from, size_t to) {
  size_t write = from;
  size_t read = from;
  while (read < to) {
    size_t n = charLength(text + read);
    if (text[read] != '?') {
      std::memmove(text + write, text + read, n);
      write += n;
    }
    read += n;
  }
  std::memmove(text + write, text + to, length - to + 1);
  return length - (to - write);
}

}  // namespace

long applyNamePattern(const char* sourcePath, char* name, size_t nameSize) {
  // the source's stem and extension (the part after its ".")
  size_t sourceName = namePartStart(sourcePath);
  size_t sourceExtension = extensionStart(sourcePath);
  if (sourceExtension < sourceName) sourceExtension = sourceName;
  const char* sourceStem = sourcePath + sourceName;
  size_t sourceStemLength = sourceExtension - sourceName;
  const char* sourceExtensionText = sourcePath + sourceExtension;
  if (*sourceExtensionText == '.') ++sourceExtensionText;
  size_t sourceExtensionLength = std::strlen(sourceExtensionText);

  size_t patternName = namePartStart(name);
  size_t patternExtension = extensionStart(name);
  if (patternExtension < patternName) patternExtension = patternName;

  char work[2 * kPathBufferSize + 2];
  Builder result{work, sizeof work, 0, false};
  work[0] = 0;

  // stem: "?" takes the source's character; a "*" takes the rest of its stem
  result.append(name, patternName);
  size_t sourceAt = 0;
  size_t reached = copyWithQuestionMarks(name + patternName, patternExtension - patternName, sourceStem,
                                         sourceStemLength, &sourceAt, true, &result);
  if (patternName + reached < patternExtension) result.append(sourceStem + sourceAt, sourceStemLength - sourceAt);
  result.append(name + patternExtension, std::strlen(name + patternExtension));
  if (result.overflow) return -1;

  // "?" without a counterpart in the name part before its last "."
  size_t resultName = namePartStart(work);
  size_t resultExtension = extensionStart(work);
  if (resultExtension < result.length && resultExtension > resultName)
    result.length = removeQuestionMarks(work, result.length, resultName, resultExtension);

  resultExtension = extensionStart(work);
  if (resultExtension < result.length) {
    // extension: the same rules over the characters after the "."
    char extension[2 * kPathBufferSize + 2];
    size_t extensionLength = result.length - resultExtension - 1;
    std::memcpy(extension, work + resultExtension + 1, extensionLength + 1);
    result.length = resultExtension + 1;
    work[result.length] = 0;
    sourceAt = 0;
    reached = copyWithQuestionMarks(extension, extensionLength, sourceExtensionText, sourceExtensionLength, &sourceAt,
                                    true, &result);
    if (reached < extensionLength)
      result.append(sourceExtensionText + sourceAt, sourceExtensionLength - sourceAt);
    if (result.overflow) return -1;
    result.length = removeQuestionMarks(work, result.length, 0, result.length);
  }

  if (result.length + 1 > nameSize) return -1;
  std::memcpy(name, work, result.length + 1);
  return static_cast<long>(result.length);
}
