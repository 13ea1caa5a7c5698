#include "tool/repair/rebuild.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/block.h"
#include "tool/pdfread/object_end.h"
#include "tool/pdfread/object_stream.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/scan_tokens.h"
#include "tool/pdfread/stream_object.h"
#include "tool/pdfread/table_entry.h"
#include "tool/repair/object_scan.h"
#include "tool/repair/repair_rules.h"

namespace {

// A generation beyond the PDF standard's limit would not fit its table entry.
constexpr int64_t MAX_GENERATION = 65535;
constexpr size_t ENTRY_LENGTH = 20;

const char REBUILT_HEADER[] = "%PDF-1.3\n%\xE2\xE3\xCF\xD3\n";
constexpr size_t REBUILT_HEADER_LENGTH = sizeof REBUILT_HEADER - 1;
constexpr size_t MINOR_VERSION_AT = 7;  // the "3" of "1.3"

using scan_tokens::isSpace;
bool isDigit(uint8_t b) { return b >= '0' && b <= '9'; }
bool isCloser(uint8_t b) { return b == ')' || b == ']' || b == '}' || b == '>'; }
bool inSet(uint8_t b, const char* set) { return b != 0 && std::strchr(set, b) != nullptr; }

// White space and comments from p; -1 when the end is reached.
int64_t skipBlank(const uint8_t*& p, const uint8_t* end) {
  if (p >= end) return -1;
  return skipSpaceAndComments(p, end);
}

// "nnnnnnnnnn ggggg n" and a blank: a row of an old cross-reference table,
// which holds no header.
constexpr size_t TABLE_ROW_TOKENS = 18;
bool tableRowAt(const uint8_t* p, const uint8_t* end) {
  if (end - p <= static_cast<ptrdiff_t>(TABLE_ROW_TOKENS)) return false;
  for (size_t k = 0; k < 10; ++k)
    if (!isDigit(p[k])) return false;
  for (size_t k = 11; k < 16; ++k)
    if (!isDigit(p[k])) return false;
  return p[10] == ' ' && p[16] == ' ' && (p[17] == 'n' || p[17] == 'f') && isSpace(p[18]);
}

// The keyword "stream" as a whole token at p, followed by its line end.
bool streamKeywordAt(const uint8_t* p, const uint8_t* end) {
  return end - p > 6 && std::memcmp(p, "stream", 6) == 0 && isSpace(p[6]);
}

}  // namespace

int findObjectHeader(const uint8_t* p, const uint8_t* end, const uint8_t** header, ScanMemo* memo,
                     HeaderFound* found) {
  for (;;) {
    if (skipBlank(p, end) < 0) return -6;
    if (isDigit(*p) && tableRowAt(p, end)) {
      // the loop below would read its numbers and pass its keyword, token by token
      p += TABLE_ROW_TOKENS;
      continue;
    }
    if (isDigit(*p)) {
      const uint8_t* h = p;
      const uint8_t* c = p;
      int64_t number = readNumber(c, end);
      if (number < 0) {
        // digits that run into other bytes are no number: pass them as a token
        lastStatus = 0;
        while (p < end && !isSpace(*p) && !isDelimiter(*p)) ++p;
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
      const uint8_t* keyword = c;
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
      if (found) *found = HeaderFound{number, generation, keyword};
      return 0;
    }
    if (streamKeywordAt(p, end)) {
      // data of a stream whose object was not recognised: never look inside it
      const uint8_t* after =
          passStreamData(p + 6, end, nullptr, nullptr, nullptr, nullptr, memo ? &memo->endstream : nullptr);
      if (after) {
        p = after;
        continue;
      }
    }
    while (p < end && !isSpace(*p) && *p != '%' && !isCloser(*p)) ++p;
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

namespace {

int readObjectEnd(const uint8_t* header, const uint8_t* end, ObjectExtent* extent, ScanMemo* memo,
                  const uint8_t* keyword);

}  // namespace

int findObjectEnd(const uint8_t* header, const uint8_t* end, ObjectExtent* extent, ScanMemo* memo,
                  const HeaderFound* found) {
  ScanMemo own;
  int rc = readObjectEnd(header, end, extent, memo ? memo : &own, found ? found->keyword : nullptr);
  if (rc == 0) return 0;
  // the scan goes on past an object whose end is not found: the next part of the file ends it
  const uint8_t* next = nextPartAfter(header, end);
  if (!next) return rc;
  const uint8_t* dictFrom = extent->dictFrom;
  const uint8_t* dictTo = extent->dictTo;
  const bool catalog = extent->catalog;
  *extent = ObjectExtent();
  if (dictTo && dictTo < next) {
    extent->dictFrom = dictFrom;
    extent->dictTo = dictTo;
    extent->catalog = catalog;
  }
  extent->end = next;
  extent->open = true;
  lastStatus = 0;
  return 0;
}

namespace {

int readObjectEnd(const uint8_t* header, const uint8_t* end, ObjectExtent* extent, ScanMemo* memo,
                  const uint8_t* keyword) {
  *extent = ObjectExtent();
  // the object's own dictionary, for its stream's /Length
  const uint8_t* p = header;
  const uint8_t* body = nullptr;
  if (keyword) p = keyword;
  else if (!(readNumber(p, end) >= 0 && readNumber(p, end) >= 0 && skipBlank(p, end) >= 0)) p = nullptr;
  if (p && end - p >= 3 && std::memcmp(p, "obj", 3) == 0) {
    p += 3;
    body = p;
    if (skipBlank(p, end) >= 0 && end - p > 2 && p[0] == '<' && p[1] == '<') {
      const uint8_t* close = findDictEnd(p + 2, end, &memo->dictionaryStrings);
      if (close) {
        extent->dictFrom = p + 2;
        extent->dictTo = close;
      }
    }
  }
  lastStatus = 0;

  p = body ? body : header;
  const uint8_t* from = extent->dictFrom;
  const uint8_t* to = extent->dictTo;
  const size_t length = static_cast<size_t>(to - from);
  // the first bytes of the words are rare in dictionaries, so these tests stay cheap
  const bool catalogText = from && containsText(from, to, "Catalog");
  if (from && (catalogText || std::memchr(from, '#', length)) && typedAsCatalog(from, to)) extent->catalog = true;
  // Between the header and the end of a dictionary that holds no comment,
  // no string and none of the words below, the scan would meet nothing but
  // ordinary tokens: it may start at the dictionary's end straight away.
  if (from && !std::memchr(from, '%', length) && !std::memchr(from, '(', length) && !catalogText &&
      !containsText(from, to, "bj") && !containsText(from, to, "stream"))
    p = extent->dictTo;
  for (;;) {
    if (skipBlank(p, end) < 0) {
      // a file cut after an object's whole dictionary: the object ends with the file
      if (!body || !extent->dictTo || p <= extent->dictTo + 1) return -7;
      extent->end = end;
      extent->open = true;
      return 0;
    }
    if (isCloser(*p)) {
      ++p;
      if (p >= end) return -7;
      continue;
    }
    if (body && startsNextPart(p, end)) {
      // no "endobj": the object ends where the next part of the file begins
      extent->end = p;
      extent->open = true;
      return 0;
    }
    if (*p == '(' && memo->stringsClose(p)) {
      // "endobj" or a header inside a string is text
      const uint8_t* close = skipLiteralString(p, end);
      if (close) {
        p = close + 1;
        continue;
      }
      memo->noteUnclosed(p);
    }
    if (end - p < 7) return -7;
    if (end - p >= 8 && std::memcmp(p, "/Catalog", 8) == 0) {
      p += 8;
      int64_t passed = skipBlank(p, end);
      if (passed < 0) return -8;
      // "/Catalogue" is another name
      if (passed != 0 || inSet(*p, "<>(){}[]/")) extent->catalog = true;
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
      p = passStreamData(p + 6, end, own ? extent->dictFrom : nullptr, extent->dictTo, nullptr, nullptr,
                         &memo->endstream);
      if (!p) return -9;
      continue;
    }
    while (p < end && !isSpace(*p) && *p != '%' && !isCloser(*p)) ++p;
    if (p >= end) return -7;
  }
}

}  // namespace

namespace {

// A page or page tree node that names the lost root as its /Parent.
struct TreeMember {
  int64_t number;
  int64_t position;  // of its header in the source
  int64_t count;     // pages under it: 1 for a page, a node's /Count
};

const char OPEN_OBJECT_END[] = "\nendobj\n";
constexpr size_t OPEN_OBJECT_END_LENGTH = sizeof OPEN_OBJECT_END - 1;
constexpr size_t LONGEST_TRAILER = 768;

// How many open objects got their "endobj" at or before source offset position.
size_t opensBefore(const ScanFindings& found, int64_t position) {
  size_t low = 0, high = found.openCount;
  while (low < high) {
    size_t middle = (low + high) / 2;
    if (found.opens[middle] <= position) low = middle + 1;
    else high = middle;
  }
  return low;
}

bool foundByScan(const Array<RebuildEntry>& table, const RebuildMembers& members, int64_t number) {
  if (number <= 0) return false;
  if (static_cast<size_t>(number) < table.count() && table[number].position >= 0) return true;
  return isRebuiltMember(members, number);
}

// The dictionary of the object whose header stands at header.
bool objectDictionary(const uint8_t* header, const uint8_t* end, const uint8_t** from, const uint8_t** to) {
  int64_t number, generation;
  const uint8_t* body = openIndirectObject(header, end, 0, &number, &generation);
  if (!body || end - body < 2 || body[0] != '<' || body[1] != '<') return false;
  *from = body + 2;
  *to = findDictEnd(body + 2, end);
  return *to != nullptr;
}

// The root: the newest old trailer's /Root that the scan found, else the
// last catalog by its type, else the last dictionary naming a page tree.
const OldTrailer* chooseRoot(const uint8_t* begin, const uint8_t* end, const Array<RebuildEntry>& table,
                             const RebuildMembers& members, const ScanFindings& found, int64_t* number,
                             int64_t* generation) {
  for (size_t k = found.trailerCount; k-- > 0;) {
    const OldTrailer& trailer = found.trailers[k];
    if (foundByScan(table, members, trailer.rootNumber)) {
      *number = trailer.rootNumber;
      *generation = trailer.rootGeneration;
      return &trailer;
    }
  }
  *number = found.catalogNumber;
  *generation = found.catalogGeneration;
  if (found.catalogNumber != 0 || found.untypedNumber == 0) return nullptr;
  const int64_t pages = found.untypedPages;
  const uint8_t* from;
  const uint8_t* to;
  if (isRebuiltMember(members, pages) ||
      (foundByScan(table, members, pages) && objectDictionary(begin + table[pages].position, end, &from, &to) &&
       isPageTreeNode(from, to))) {
    *number = found.untypedNumber;
    *generation = found.untypedGeneration;
  }
  return nullptr;
}

// Lost page tree root: the catalog's /Pages names a number that the scan did
// not find, while pages and nodes found name it as their /Parent. Their
// node is written anew, "P G obj" listing them in file order, into node;
// *number is P (0 when the rule does not apply) and *generation G.
bool rebuildLostTreeRoot(const uint8_t* begin, const uint8_t* end, const Array<RebuildEntry>& table,
                         const RebuildMembers& members, int64_t rootNumber, int64_t largestNumber,
                         ByteBuffer* node, int64_t* number, uint32_t* generation) {
  *number = 0;
  if (!foundByScan(table, members, rootNumber) || isRebuiltMember(members, rootNumber)) return true;
  const uint8_t* from;
  const uint8_t* to;
  if (!objectDictionary(begin + table[rootNumber].position, end, &from, &to)) return true;
  const uint8_t* value = dictionaryValue(from, to, "/Pages");
  int64_t pages, pagesGeneration;
  if (!value || !readReferenceValue(value, to, &pages, &pagesGeneration) || pages <= 0 || pages > largestNumber ||
      pagesGeneration < 0 || pagesGeneration > MAX_GENERATION || foundByScan(table, members, pages))
    return true;
  // a root lost with the members of a damaged object stream took others with
  // it: the file is refused rather than rewritten without them
  if (members.cache.damagedStreams > 0) return false;
  // the objects found are read again only now that the root is known to be lost:
  // a sound file pays nothing for the rule
  Array<TreeMember> kids;
  size_t kidCount = 0;
  for (size_t k = 1; k < table.count(); ++k) {
    if (table[k].position < 0) continue;
    int64_t parent, pagesUnder;
    bool isNode;
    if (!objectDictionary(begin + table[k].position, end, &from, &to) ||
        !treeMemberParent(from, to, &parent, &isNode, &pagesUnder) || parent != pages)
      continue;
    if (!appendGrowing(&kids, &kidCount, TreeMember{static_cast<int64_t>(k), table[k].position, isNode ? pagesUnder : 1}))
      return false;
  }
  std::sort(kids.data(), kids.data() + kidCount,
            [](const TreeMember& a, const TreeMember& b) { return a.position < b.position; });
  char text[64];
  int64_t count = 0;
  for (size_t k = 0; k < kidCount; ++k) {
    const TreeMember& kid = kids[k];
    if (node->used() == 0) {
      std::snprintf(text, sizeof text, "%lld %lld obj\n<</Type/Pages/Kids[", static_cast<long long>(pages),
                    static_cast<long long>(pagesGeneration));
      if (!node->appendText(text)) return false;
    }
    std::snprintf(text, sizeof text, "%lld %u R ", static_cast<long long>(kid.number), table[kid.number].generation);
    if (!node->appendText(text)) return false;
    count += kid.count;
  }
  if (node->used() == 0) return true;
  std::snprintf(text, sizeof text, "]/Count %lld>>\nendobj\n", static_cast<long long>(count));
  if (!node->appendText(text)) return false;
  *number = pages;
  *generation = static_cast<uint32_t>(pagesGeneration);
  return true;
}

// The new trailer's entries after /Size: /Root, and /Info and /ID of the
// trailer that named the root. No blanks between them: the new table often
// takes the old one's place with only a few bytes to spare.
int trailerEntries(char* text, size_t room, int64_t rootNumber, int64_t rootGeneration, const OldTrailer* old,
                   const Array<RebuildEntry>& table, const RebuildMembers& members) {
  int length = std::snprintf(text, room, "/Root %lld %lld R", static_cast<long long>(rootNumber),
                             static_cast<long long>(rootGeneration));
  if (old && foundByScan(table, members, old->infoNumber))
    length += std::snprintf(text + length, room - static_cast<size_t>(length), "/Info %lld %lld R",
                            static_cast<long long>(old->infoNumber), static_cast<long long>(old->infoGeneration));
  if (old && old->idFrom) {
    const size_t idLength = static_cast<size_t>(old->idTo - old->idFrom);
    std::memcpy(text + length, "/ID ", 4);
    std::memcpy(text + length + 4, old->idFrom, idLength);
    length += 4 + static_cast<int>(idLength);
  }
  return length;
}

// The old cross-reference and trailer after the last object are dropped, but
// an /Encrypt they name still counts, and so do their /Root, /Info and /ID.
int noteFinalTrailer(const uint8_t* end, ScanResult* scan) {
  if (namesEncryption(scan->lastEnd, end)) return REBUILD_ENCRYPTED;
  OldTrailer trailer;
  if (lastOldTrailerIn(scan->lastEnd, end, &trailer) &&
      !appendGrowing(&scan->found.trailers, &scan->found.trailerCount, trailer))
    return REBUILD_NO_MEMORY;
  return 0;
}

// The objects the rebuild writes after the kept bytes: a new tree root
// where the old one is lost, and a cross-reference stream for the members
// of object streams.
struct AddedObjects {
  int64_t rootNumber = 0;
  int64_t rootGeneration = 0;
  const OldTrailer* rootTrailer = nullptr;
  ByteBuffer treeRoot;
  int64_t treeRootNumber = 0;
  uint32_t treeRootGeneration = 0;
  ByteBuffer membersStream;
};

bool addObjects(const uint8_t* begin, const uint8_t* end, ScanResult* scan, AddedObjects* added) {
  added->rootTrailer = chooseRoot(begin, end, scan->table, scan->members, scan->found, &added->rootNumber,
                                  &added->rootGeneration);
  if (!rebuildLostTreeRoot(begin, end, scan->table, scan->members, added->rootNumber, scan->largestNumber,
                           &added->treeRoot, &added->treeRootNumber, &added->treeRootGeneration))
    return false;
  if (added->treeRootNumber > scan->highest) scan->highest = added->treeRootNumber;
  if (scan->members.highest > scan->highest) scan->highest = scan->members.highest;
  return scan->members.count == 0 ||
         appendMembersXrefStream(scan->members, scan->highest + 1, &added->membersStream);
}

// Where each part of the new image stands, and the texts of the table's
// head and the trailer.
struct ImageLayout {
  size_t headerLength = 0;  // a header written where the file declares no version
  int64_t skipped = 0;      // junk before the header, left out
  size_t kept = 0;          // the source's bytes from the header to the last object's end
  size_t inserted = 0;      // "endobj" lines added to open objects
  size_t treeRootPosition = 0;
  size_t membersPosition = 0;
  size_t xrefPosition = 0;
  size_t tail = 0;  // everything after the kept bytes
  char tableHead[64];
  int headLength = 0;
  char trailerText[LONGEST_TRAILER];
  int trailerLength = 0;
};

void layOutImage(const uint8_t* begin, const uint8_t* end, const ScanResult& scan, const AddedObjects& added,
                 ImageLayout* layout) {
  // a file that declares no version gets one: 1.5 where it uses object or cross-reference streams
  const bool declared = end - scan.start >= 8 && std::memcmp(scan.start, "%PDF-", 5) == 0;
  layout->headerLength = declared ? 0 : REBUILT_HEADER_LENGTH;
  layout->skipped = scan.start - begin;
  layout->kept = static_cast<size_t>(scan.lastEnd - scan.start);
  layout->inserted = OPEN_OBJECT_END_LENGTH * scan.found.openCount;
  layout->treeRootPosition = layout->headerLength + layout->kept + layout->inserted + 1;
  layout->membersPosition = layout->treeRootPosition + added.treeRoot.used();
  layout->xrefPosition = layout->membersPosition + added.membersStream.used();
  const int64_t size = scan.highest + 1;
  layout->headLength = std::snprintf(layout->tableHead, sizeof layout->tableHead,
                                     "xref\n0 %lld\n0000000000 65535 f \n", static_cast<long long>(size));
  char* text = layout->trailerText;
  const size_t room = sizeof layout->trailerText;
  int length = std::snprintf(text, room, "trailer\n<</Size %lld", static_cast<long long>(size));
  length += trailerEntries(text + length, room - static_cast<size_t>(length), added.rootNumber, added.rootGeneration,
                           added.rootTrailer, scan.table, scan.members);
  if (scan.members.count > 0)
    length += std::snprintf(text + length, room - static_cast<size_t>(length), "/XRefStm %llu",
                            static_cast<unsigned long long>(layout->membersPosition));
  length += std::snprintf(text + length, room - static_cast<size_t>(length), ">>\nstartxref\n%llu\n%%%%EOF\n",
                          static_cast<unsigned long long>(layout->xrefPosition));
  layout->trailerLength = length;
  layout->tail = 1 + added.treeRoot.used() + added.membersStream.used() + static_cast<size_t>(layout->headLength) +
                 ENTRY_LENGTH * static_cast<size_t>(scan.highest) + static_cast<size_t>(length);
}

// The kept bytes into out, with "endobj" added where an open object ends: the end of what was written.
uint8_t* copyKeptObjects(const uint8_t* begin, const ScanResult& scan, const ImageLayout& layout, uint8_t* out) {
  std::memcpy(out, REBUILT_HEADER, layout.headerLength);
  if (layout.headerLength && (scan.members.count > 0 || scan.found.xrefStream)) out[MINOR_VERSION_AT] = '5';
  out += layout.headerLength;
  const uint8_t* from = scan.start;
  for (size_t k = 0; k < scan.found.openCount; ++k) {
    const uint8_t* cut = begin + scan.found.opens[k];
    std::memcpy(out, from, static_cast<size_t>(cut - from));
    out += cut - from;
    std::memcpy(out, OPEN_OBJECT_END, OPEN_OBJECT_END_LENGTH);
    out += OPEN_OBJECT_END_LENGTH;
    from = cut;
  }
  std::memcpy(out, from, static_cast<size_t>(scan.lastEnd - from));
  return out + (scan.lastEnd - from);
}

// The added objects, the table with an entry for every number, and the trailer.
void writeTail(const ScanResult& scan, const AddedObjects& added, const ImageLayout& layout, uint8_t* out) {
  *out++ = '\n';
  if (added.treeRoot.used()) std::memcpy(out, added.treeRoot.data(), added.treeRoot.used());
  out += added.treeRoot.used();
  if (added.membersStream.used()) std::memcpy(out, added.membersStream.data(), added.membersStream.used());
  out += added.membersStream.used();
  std::memcpy(out, layout.tableHead, static_cast<size_t>(layout.headLength));
  out += layout.headLength;
  for (int64_t j = 1; j <= scan.highest; ++j) {
    char* line = reinterpret_cast<char*>(out);
    out += ENTRY_LENGTH;
    if (isRebuiltMember(scan.members, j)) {
      // free here; the cross-reference stream of /XRefStm says where it lives
      std::memcpy(line, "0000000000 00000 f \n", ENTRY_LENGTH);
      continue;
    }
    if (j == added.treeRootNumber) {
      formatTableEntry(line, static_cast<int64_t>(layout.treeRootPosition), added.treeRootGeneration, 'n');
      continue;
    }
    const RebuildEntry entry = static_cast<size_t>(j) < scan.table.count() ? scan.table[j] : RebuildEntry{-1, 0};
    int64_t position = 0;
    if (entry.position >= 0) {
      const size_t opens = scan.found.openCount ? opensBefore(scan.found, entry.position) : 0;
      position = static_cast<int64_t>(layout.headerLength) + entry.position - layout.skipped +
                 static_cast<int64_t>(OPEN_OBJECT_END_LENGTH * opens);
    }
    formatTableEntry(line, position, entry.position < 0 ? 0u : entry.generation, 'n');
  }
  std::memcpy(out, layout.trailerText, static_cast<size_t>(layout.trailerLength));
}

}  // namespace

int rebuildCrossReference(SourceImage* image, size_t pieceBytes) {
  const uint8_t* begin = image->begin();
  const uint8_t* end = image->end();
  if (begin == end) return REBUILD_NO_OBJECT;

  ScanResult scan;
  int code = scanObjects(begin, end, &scan, pieceBytes);
  if (code == 0) code = noteFinalTrailer(end, &scan);
  if (code != 0) return code;
  AddedObjects added;
  if (!addObjects(begin, end, &scan, &added)) return REBUILD_NO_MEMORY;
  ImageLayout layout;
  layOutImage(begin, end, scan, added, &layout);

  // where the old table had room enough, the new one takes its place in the
  // same block: no second copy of a large file
  const bool inPlace = layout.headerLength == 0 && layout.skipped == 0 && layout.inserted == 0 &&
                       layout.tail <= image->size() - layout.kept && image->block.makeWritable(layout.kept);
  if (inPlace) {
    writeTail(scan, added, layout, image->block.data() + layout.kept);
    image->usedLength = layout.kept + layout.tail;
    return 0;
  }
  Block rebuilt;
  if (!rebuilt.allocate(layout.headerLength + layout.kept + layout.inserted + layout.tail)) return REBUILD_NO_MEMORY;
  writeTail(scan, added, layout, copyKeptObjects(begin, scan, layout, rebuilt.data()));
  image->block = static_cast<Block&&>(rebuilt);
  image->usedLength = SIZE_MAX;
  return 0;
}
