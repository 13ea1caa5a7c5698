#include "tool/rotate/rebuild.h"

#include <cstdio>
#include <cstring>

#include "platform/block.h"
#include "tool/pdfread/object_stream.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/stream_object.h"
#include "tool/rotate/object_end.h"
#include "tool/rotate/table_entry.h"

namespace {

// A generation beyond the PDF standard's limit would not fit its table entry.
constexpr int64_t MAX_GENERATION = 65535;
constexpr size_t TABLE_STEP = 3276;
// Object numbers above the file's size in bytes (or this, for small files)
// are not taken from a scan.
constexpr int64_t SMALL_FILE_NUMBERS = 65536;
constexpr size_t ENTRY_LENGTH = 20;

const char REBUILT_HEADER[] = "%PDF-1.3\n%\xE2\xE3\xCF\xD3\n";
constexpr size_t REBUILT_HEADER_LENGTH = sizeof REBUILT_HEADER - 1;

bool isBlank(uint8_t b) { return b == 0 || b == 9 || b == 10 || b == 12 || b == 13 || b == 32; }
bool isDigit(uint8_t b) { return b >= '0' && b <= '9'; }
bool isCloser(uint8_t b) { return b == ')' || b == ']' || b == '}' || b == '>'; }
bool inSet(uint8_t b, const char* set) { return b != 0 && std::strchr(set, b) != nullptr; }

// White space and comments from p; -1 when the end is reached.
int64_t skipBlank(const uint8_t*& p, const uint8_t* end) {
  if (p >= end) return -1;
  return skipSpaceAndComments(p, end);
}

// The word occurs anywhere in [from, to).
bool occursIn(const uint8_t* from, const uint8_t* to, const char* word) {
  const size_t length = std::strlen(word);
  while (to - from >= static_cast<ptrdiff_t>(length)) {
    const void* hit = std::memchr(from, word[0], static_cast<size_t>(to - from) - length + 1);
    if (!hit) return false;
    const uint8_t* q = static_cast<const uint8_t*>(hit);
    if (std::memcmp(q, word, length) == 0) return true;
    from = q + 1;
  }
  return false;
}

// The keyword "stream" as a whole token at p, followed by its line end.
bool streamKeywordAt(const uint8_t* p, const uint8_t* end) {
  return end - p > 6 && std::memcmp(p, "stream", 6) == 0 && isBlank(p[6]);
}

struct RebuildEntry {
  int64_t position;  // of the header in the source; -1 when not found
  uint32_t generation;
};

bool isEncryptionDictionary(const uint8_t* from, const uint8_t* to) {
  // most dictionaries hold neither name: cheaper than reading their entries
  if (!occursIn(from, to, "/Encrypt") && !occursIn(from, to, "/Filter")) return false;
  if (dictionaryValue(from, to, "/Encrypt")) return true;  // a cross-reference stream's dictionary
  const uint8_t* filter = dictionaryValue(from, to, "/Filter");
  if (!filter) return false;
  if (valueIsName(filter, to, "/Standard"))
    return dictionaryValue(from, to, "/O") && dictionaryValue(from, to, "/U");
  return valueIsName(filter, to, "/Adbe.PubSec");
}

// "/Encrypt" as a key in the bytes between objects (an old trailer).
bool namesEncryption(const uint8_t* from, const uint8_t* to) {
  static const char KEY[] = "/Encrypt";
  const size_t length = sizeof KEY - 1;
  while (to - from >= static_cast<ptrdiff_t>(length)) {
    const void* hit = std::memchr(from, '/', static_cast<size_t>(to - from) - length + 1);
    if (!hit) return false;
    const uint8_t* q = static_cast<const uint8_t*>(hit);
    if (std::memcmp(q, KEY, length) == 0 && (q + length == to || isBlank(q[length]) || isDelimiter(q[length])))
      return true;
    from = q + 1;
  }
  return false;
}

}  // namespace

int findObjectHeader(const uint8_t* p, const uint8_t* end, const uint8_t** header) {
  for (;;) {
    if (skipBlank(p, end) < 0) return -6;
    if (isDigit(*p)) {
      const uint8_t* h = p;
      const uint8_t* c = p;
      int64_t number = readNumber(c, end);
      if (number < 0) {
        // digits that run into other bytes are no number: pass them as a token
        lastStatus = 0;
        while (p < end && !isBlank(*p) && !isDelimiter(*p)) ++p;
        if (p >= end) return -6;
        continue;
      }
      const uint8_t* a = c;
      int64_t generation = readNumber(c, end);
      if (generation < 0) {
        lastStatus = 0;
        p = a;
        continue;
      }
      int64_t passed = skipBlank(c, end);
      if (passed < 0) return -6;
      if (passed == 0) {
        p = a;
        continue;
      }
      if (end - c < 9) return -6;
      if (std::memcmp(c, "obj", 3) != 0) {
        p = a;
        continue;
      }
      c += 3;
      passed = skipBlank(c, end);
      if (passed < 0) return -6;
      if (passed == 0 && !inSet(*c, "<[{(")) {
        p = a;
        continue;
      }
      if (number > MAX_OBJECT_NUMBER || generation > MAX_GENERATION) {
        p = a;
        continue;
      }
      *header = h;
      return 0;
    }
    if (streamKeywordAt(p, end)) {
      // data of a stream whose object was not recognised: never look inside it
      const uint8_t* after = passStreamData(p + 6, end, nullptr, nullptr);
      if (after) {
        p = after;
        continue;
      }
    }
    while (p < end && !isBlank(*p) && *p != '%' && !isCloser(*p)) ++p;
    if (p >= end) return -6;
    if (*p == '%') {
      while (p < end && *p != '\r' && *p != '\n') ++p;
      if (p >= end) return -6;
    } else if (isCloser(*p)) {
      ++p;
      if (p >= end) return -6;
    }
  }
}

int findObjectEnd(const uint8_t* header, const uint8_t* end, ObjectExtent* extent) {
  *extent = ObjectExtent();
  // the object's own dictionary, for its stream's /Length
  const uint8_t* p = header;
  if (readNumber(p, end) >= 0 && readNumber(p, end) >= 0 && skipBlank(p, end) >= 0 && end - p >= 3 &&
      std::memcmp(p, "obj", 3) == 0) {
    p += 3;
    if (skipBlank(p, end) >= 0 && end - p > 2 && p[0] == '<' && p[1] == '<') {
      const uint8_t* close = findDictEnd(p + 2, end);
      if (close) {
        extent->dictFrom = p + 2;
        extent->dictTo = close;
      }
    }
  }
  lastStatus = 0;

  p = header;
  // Between the header and the end of a dictionary that holds no comment
  // and none of the words below, the scan would meet nothing but ordinary
  // tokens: it may start at the dictionary's end straight away.
  if (extent->dictFrom && !std::memchr(extent->dictFrom, '%', static_cast<size_t>(extent->dictTo - extent->dictFrom)) &&
      !occursIn(extent->dictFrom, extent->dictTo, "/Catalog") && !occursIn(extent->dictFrom, extent->dictTo, "endobj") &&
      !occursIn(extent->dictFrom, extent->dictTo, "stream"))
    p = extent->dictTo;
  for (;;) {
    if (skipBlank(p, end) < 0) return -7;
    if (isCloser(*p)) {
      ++p;
      if (p >= end) return -7;
      continue;
    }
    if (end - p < 7) return -7;
    if (end - p >= 8 && std::memcmp(p, "/Catalog", 8) == 0) {
      p += 8;
      int64_t passed = skipBlank(p, end);
      if (passed < 0) return -8;
      if (passed == 0 && !inSet(*p, "<>(){}[]/")) return -8;
      extent->catalog = true;
      continue;
    }
    if (std::memcmp(p, "endobj", 6) == 0) {
      p += 6;
      const uint8_t* found = p;
      if (p == end) {
        extent->end = found;
        return 0;
      }
      int64_t passed = skipBlank(p, end);
      if (passed != 0) {
        extent->end = found;
        return 0;
      }
      // "endobj" running on into another token is no end
    } else if (streamKeywordAt(p, end)) {
      bool own = extent->dictTo && nextSignificant(extent->dictTo + 2, end) == p;
      p = passStreamData(p + 6, end, own ? extent->dictFrom : nullptr, extent->dictTo);
      if (!p) return -9;
      continue;
    }
    while (p < end && !isBlank(*p) && *p != '%' && !isCloser(*p)) ++p;
    if (p >= end) return -7;
  }
}

int rebuildCrossReference(SourceImage* image) {
  const uint8_t* begin = image->begin();
  const uint8_t* end = image->end();
  if (begin == end) return REBUILD_NO_OBJECT;

  const int64_t largestNumber = end - begin > SMALL_FILE_NUMBERS ? end - begin : SMALL_FILE_NUMBERS;
  Array<RebuildEntry> table;
  RebuildMembers members;
  int64_t highest = 0;
  int64_t rootNumber = 0;
  int64_t rootGeneration = 0;
  const uint8_t* lastEnd = begin;
  bool first = true;
  for (;;) {
    const uint8_t* header;
    if (findObjectHeader(lastEnd, end, &header) != 0) {
      lastStatus = 0;
      if (first) return REBUILD_NO_OBJECT;
      break;
    }
    ObjectExtent extent;
    if (findObjectEnd(header, end, &extent) != 0) {
      lastStatus = 0;
      if (first) return REBUILD_FIRST_OBJECT_OPEN;
      break;
    }
    if (namesEncryption(lastEnd, header)) return REBUILD_ENCRYPTED;
    if (extent.dictFrom && isEncryptionDictionary(extent.dictFrom, extent.dictTo)) return REBUILD_ENCRYPTED;
    const uint8_t* c = header;
    int64_t number = readNumber(c, end);
    int64_t generation = readNumber(c, end);
    if (number > largestNumber) {
      // a number far beyond what a file of this size holds would make a
      // table of millions of entries out of a few damaged bytes
      lastEnd = extent.end;
      continue;
    }
    if (extent.catalog) {
      rootNumber = number;
      rootGeneration = generation;
    }
    // objects inside an object stream are listed through a cross-reference stream
    int64_t memberCatalog = -1;
    bool crossReference = false;
    if (noteRebuiltObject(&members, extent.dictFrom, extent.dictTo, end, number, &memberCatalog, &crossReference) != 0)
      return REBUILD_NO_MEMORY;
    if (memberCatalog > 0) {
      rootNumber = memberCatalog;
      rootGeneration = 0;
    }
    if (crossReference) {
      lastEnd = extent.end;
      first = false;
      continue;
    }
    size_t needed = static_cast<size_t>(number) + 1;
    if (table.count() < needed) {
      size_t extra = table.count() < TABLE_STEP ? TABLE_STEP : table.count();
      if (table.count() + extra < needed + TABLE_STEP) extra = needed + TABLE_STEP - table.count();
      bool grown = table.empty() ? table.allocate(extra, RebuildEntry{-1, 0}) : table.grow(extra, RebuildEntry{-1, 0});
      if (!grown) return REBUILD_NO_MEMORY;
    }
    if (number > highest) highest = number;
    table[number] = RebuildEntry{header - begin, static_cast<uint32_t>(generation)};
    lastEnd = extent.end;
    first = false;
  }
  // the old cross-reference and trailer after the last object are dropped,
  // but an /Encrypt they name still counts
  if (namesEncryption(lastEnd, end)) return REBUILD_ENCRYPTED;

  const size_t headerLength = begin[0] == '%' ? 0 : REBUILT_HEADER_LENGTH;
  const size_t kept = static_cast<size_t>(lastEnd - begin);
  ByteBuffer membersStream;
  if (members.highest > highest) highest = members.highest;
  if (members.count > 0 && !appendMembersXrefStream(members, highest + 1, &membersStream)) return REBUILD_NO_MEMORY;
  const size_t membersPosition = headerLength + kept + 1;
  const size_t xrefPosition = membersPosition + membersStream.used();
  char tableHead[64];
  int headLength = std::snprintf(tableHead, sizeof tableHead, "xref\n0 %lld\n0000000000 65535 f \n",
                                 static_cast<long long>(highest + 1));
  char trailer[192];
  int trailerLength = std::snprintf(trailer, sizeof trailer,
                                    "trailer\n<<\n/Size %lld\n/Root %lld %lld R\n>>\nstartxref\n%llu\n%%%%EOF\n",
                                    static_cast<long long>(highest + 1), static_cast<long long>(rootNumber),
                                    static_cast<long long>(rootGeneration),
                                    static_cast<unsigned long long>(xrefPosition));
  if (members.count > 0)
    trailerLength = std::snprintf(trailer, sizeof trailer,
                                  "trailer\n<<\n/Size %lld\n/Root %lld %lld R\n/XRefStm %llu\n>>\nstartxref\n%llu\n%%%%EOF\n",
                                  static_cast<long long>(highest + 1), static_cast<long long>(rootNumber),
                                  static_cast<long long>(rootGeneration),
                                  static_cast<unsigned long long>(membersPosition),
                                  static_cast<unsigned long long>(xrefPosition));
  const size_t tail = 1 + membersStream.used() + static_cast<size_t>(headLength) +
                      ENTRY_LENGTH * static_cast<size_t>(highest) + static_cast<size_t>(trailerLength);
  // where the old table had room enough, the new one takes its place in the
  // same block: no second copy of a large file
  const bool inPlace = headerLength == 0 && tail <= image->size() - kept && image->block.makeWritable();
  Block rebuilt;
  uint8_t* out;
  if (inPlace) {
    out = image->block.data() + kept;
  } else {
    if (!rebuilt.allocate(headerLength + kept + tail)) return REBUILD_NO_MEMORY;
    out = rebuilt.data();
    std::memcpy(out, REBUILT_HEADER, headerLength);
    out += headerLength;
    std::memcpy(out, begin, kept);
    out += kept;
  }
  *out++ = '\n';
  if (membersStream.used()) std::memcpy(out, membersStream.data(), membersStream.used());
  out += membersStream.used();
  std::memcpy(out, tableHead, static_cast<size_t>(headLength));
  out += headLength;
  for (int64_t j = 1; j <= highest; ++j) {
    if (isRebuiltMember(members, j)) {
      // free here; the cross-reference stream of /XRefStm says where it lives
      std::memcpy(out, "0000000000 00000 f \n", ENTRY_LENGTH);
      out += ENTRY_LENGTH;
      continue;
    }
    const RebuildEntry entry = static_cast<size_t>(j) < table.count() ? table[j] : RebuildEntry{-1, 0};
    int64_t position = entry.position < 0 ? 0 : static_cast<int64_t>(headerLength) + entry.position;
    formatTableEntry(reinterpret_cast<char*>(out), position, entry.position < 0 ? 0u : entry.generation, 'n');
    out += ENTRY_LENGTH;
  }
  std::memcpy(out, trailer, static_cast<size_t>(trailerLength));
  if (inPlace) {
    image->usedLength = kept + tail;
  } else {
    image->block = static_cast<Block&&>(rebuilt);
    image->usedLength = SIZE_MAX;
  }
  return 0;
}
