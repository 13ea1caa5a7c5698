#include "tool/pdfread/xref_reader.h"

#include <cstring>
#include <initializer_list>

#include "platform/platform.h"
#include "tool/pdfread/dictionary.h"
#include "tool/pdfread/offset_repair.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/scan_tokens.h"
#include "tool/pdfread/stream_object.h"
#include "tool/pdfread/xref_stream.h"
#include "tool/link/stop_poll.h"

namespace {

constexpr int32_t DIAG_NO_EOF = -15;
constexpr int32_t DIAG_NO_STARTXREF = -16;
constexpr int32_t DIAG_STARTXREF_NUMBER = -17;
constexpr int32_t DIAG_CUT_UPDATE = -18;  // the file's end holds a newer section whose "startxref" is cut
constexpr int32_t DIAG_NO_SECTION = DIAG_XREF_NO_SECTION;
constexpr int32_t DIAG_FIRST_HEADER = -19;
constexpr int32_t DIAG_ENTRY_OFFSET = -20;
constexpr int32_t DIAG_ENTRY_GENERATION = -21;
constexpr int32_t DIAG_ENTRY_TRUNCATED = -22;
constexpr int32_t DIAG_ENTRY_TYPE = -23;
constexpr int32_t DIAG_COUNT_TOO_LARGE = -24;   // more entries than the bytes left could hold
constexpr int32_t DIAG_NUMBER_TOO_LARGE = -25;  // a number above MAX_OBJECT_NUMBER
constexpr int32_t DIAG_NEWEST_COUNT = -29;
constexpr int32_t DIAG_NO_MEMORY = DIAG_XREF_NO_MEMORY;
constexpr int32_t DIAG_TRAILER_END = -80;
constexpr int32_t DIAG_TRAILER_KEYWORD = -81;
constexpr int32_t DIAG_TRAILER_AFTER_KEYWORD = -82;
constexpr int32_t DIAG_TRAILER_SKIP = -83;
constexpr int32_t DIAG_TRAILER_OPEN = -84;
constexpr int32_t DIAG_SECTION_LOOP = DIAG_XREF_LOOP;
constexpr int32_t DIAG_TRAILER_CLOSE = -87;
constexpr int32_t DIAG_NOTHING_LISTED = DIAG_XREF_NOTHING_LISTED;
constexpr int32_t DIAG_PREV_NUMBER = -89;
constexpr int32_t DIAG_OLDER_COUNT = -90;

// Smallest entry the token reader accepts: "0 0 n".
constexpr int64_t MIN_ENTRY_BYTES = 5;

// Positions of the sections read so far, as an open-addressed set, so that a
// /Prev chain of any length is checked for loops in linear time.
struct VisitedSections {
  Array<int64_t> slots;  // -1 empty
  size_t used = 0;
};

size_t slotOf(int64_t position, size_t mask) {
  uint64_t h = static_cast<uint64_t>(position) * UINT64_C(0x9E3779B97F4A7C15);
  return static_cast<size_t>(h >> 17) & mask;
}

// Answers 1 when added, 0 when already present, -1 without memory.
int addVisited(VisitedSections* set, int64_t position) {
  if (set->slots.empty() || (set->used + 1) * 2 > set->slots.count()) {
    size_t capacity = set->slots.empty() ? 64 : set->slots.count() * 2;
    Array<int64_t> larger;
    if (!larger.allocate(capacity, -1)) return -1;
    for (size_t i = 0; i < set->slots.count(); ++i) {
      int64_t v = set->slots[i];
      if (v < 0) continue;
      size_t s = slotOf(v, capacity - 1);
      while (larger[s] >= 0) s = (s + 1) & (capacity - 1);
      larger[s] = v;
    }
    set->slots = static_cast<Array<int64_t>&&>(larger);
  }
  size_t mask = set->slots.count() - 1;
  size_t s = slotOf(position, mask);
  while (set->slots[s] >= 0) {
    if (set->slots[s] == position) return 0;
    s = (s + 1) & mask;
  }
  set->slots[s] = position;
  ++set->used;
  return 1;
}

// Make room for object numbers up to highest; grows by doubling so that
// sections listing ever higher numbers stay linear.
bool reserveNumbers(XrefTable* table, int64_t highest) {
  size_t needed = static_cast<size_t>(highest) + 1;
  size_t have = table->entries.count();
  if (needed <= have) return true;
  const XrefEntry unlisted = {0, 0, XREF_UNLISTED};
  size_t target = have * 2;
  if (target < needed) target = needed;
  if (target < 1024) target = 1024;
  if (target > static_cast<size_t>(MAX_OBJECT_NUMBER) + 1) target = static_cast<size_t>(MAX_OBJECT_NUMBER) + 1;
  if (table->entries.empty()) return table->entries.allocate(target, unlisted);
  return table->entries.grow(target - have, unlisted);
}

struct ReadContext {
  const uint8_t* begin;
  const uint8_t* end;
  XrefTable* table;
  TrailerRefs* refs;
  int64_t entriesRead;  // over every section, for the stop polls
};

bool isDigitByte(uint8_t b) { return static_cast<uint8_t>(b - '0') < 10; }

// The ten digits at p as a number: false when any byte is no digit. Eight
// of them are read as one word where the bytes come lowest first.
bool readTenDigits(const uint8_t* p, int64_t* out) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  // every byte "0".."9": its high half 3, and adding 6 keeps it so
  if (((word & 0xF0F0F0F0F0F0F0F0ull) | (((word + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) !=
      0x3333333333333333ull)
    return false;
  // pairs, then fours, then the eight digits
  word = ((word & 0x0F0F0F0F0F0F0F0Full) * 2561) >> 8;
  word = ((word & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
  word = ((word & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
  if (!isDigitByte(p[8]) || !isDigitByte(p[9])) return false;
  *out = static_cast<int64_t>(word) * 100 + (p[8] - '0') * 10 + (p[9] - '0');
  return true;
#else
  int64_t value = 0;
  for (int i = 0; i < 10; ++i) {
    if (!isDigitByte(p[i])) return false;
    value = value * 10 + (p[i] - '0');
  }
  *out = value;
  return true;
#endif
}

// An entry of the usual fixed shape "oooooooooo ggggg n" after white space:
// read without the general token path, with the same values and the cursor
// left on the byte after the type, as that path would. False, with the
// cursor unmoved, for any other shape, which the general path then reads.
bool readStandardEntry(const uint8_t*& cursor, const uint8_t* end, int64_t* offset, int64_t* generation,
                       uint8_t* type) {
  const uint8_t* p = cursor;
  while (p < end && (scan_tokens::kClasses.bits[*p] & scan_tokens::CLASS_SPACE)) ++p;
  // the byte after the type must exist: the general path's end checks then agree
  if (end - p < 19) return false;
  int64_t value = 0;
  if (!readTenDigits(p, &value)) return false;
  if (p[10] != ' ') return false;
  int64_t gen = 0;
  for (int i = 11; i < 16; ++i) {
    if (!isDigitByte(p[i])) return false;
    gen = gen * 10 + (p[i] - '0');
  }
  if (p[16] != ' ' || (p[17] != XREF_IN_USE && p[17] != XREF_FREE)) return false;
  *offset = value;
  *generation = gen;
  *type = p[17];
  cursor = p + 18;
  lastStatus = 0;
  return true;
}

// A run of entries that all have the usual 20-byte shape, the first at
// start: read into entries (one a number from the run's first), or, at the
// first entry of another shape, standard set false.
struct StandardRun {
  const uint8_t* start;
  XrefEntry* entries;
  int64_t count;
  bool endsSubsection;  // the run's last entry is the subsection's: anything may follow it
  bool standard;
};

constexpr int64_t ENTRY_STRIDE = 20;

void readStandardRun(void* context) {
  StandardRun* run = static_cast<StandardRun*>(context);
  run->standard = false;
  for (int64_t k = 0; k < run->count; ++k) {
    const uint8_t* p = run->start + k * ENTRY_STRIDE;
    int64_t offset = 0;
    if (!readTenDigits(p, &offset) || p[10] != ' ' || p[16] != ' ') return;
    uint32_t generation = 0;
    for (int i = 11; i < 16; ++i) {
      if (!isDigitByte(p[i])) return;
      generation = generation * 10 + static_cast<uint32_t>(p[i] - '0');
    }
    const uint8_t type = p[17];
    if (type != XREF_IN_USE && type != XREF_FREE) return;
    // the line end is two blanks (the next entry's digits start right after them)
    if (!scan_tokens::isSpace(p[18])) return;
    if ((k + 1 < run->count || !run->endsSubsection) && !scan_tokens::isSpace(p[19])) return;
    run->entries[k] = XrefEntry{offset, generation, type};
  }
  run->standard = true;
}

// Entries from this many up are read in runs on threads, when every number
// of the subsection is still unlisted.
constexpr int64_t ENTRIES_ON_THREADS = 262144;
constexpr int MOST_ENTRY_RUNS = 4;

// A large subsection of entries all of the usual shape, numbers first..last
// unlisted so far, read in runs on threads: true with the cursor after the
// last entry's type, as the reading one by one leaves it; false, with the
// entries as they were, for any other.
bool readStandardSubsection(ReadContext& cx, const uint8_t*& cursor, int64_t first, int64_t count) {
  const uint8_t* start = cursor;
  while (start < cx.end && scan_tokens::isSpace(*start)) ++start;
  // the last entry's byte after its type, and every other's two blanks
  if (cx.end - start < 19 || (cx.end - start - 19) / ENTRY_STRIDE < count - 1) return false;
  int runs = platform::processorCount() / 3;
  if (runs > MOST_ENTRY_RUNS) runs = MOST_ENTRY_RUNS;
  if (runs < 2) return false;
  StandardRun pieces[MOST_ENTRY_RUNS];
  platform::Thread threads[MOST_ENTRY_RUNS];
  XrefEntry* entries = cx.table->entries.data() + first;
  const int64_t share = (count + runs - 1) / runs;
  for (int r = 0; r < runs; ++r) {
    const int64_t from = share * r < count ? share * r : count;
    const int64_t to = from + share < count ? from + share : count;
    pieces[r] = StandardRun{start + from * ENTRY_STRIDE, entries + from, to - from, to == count, false};
  }
  // this thread reads the first run; a run no thread takes is read here too
  for (int r = 1; r < runs; ++r)
    if (!platform::startThread(&threads[r], readStandardRun, &pieces[r])) readStandardRun(&pieces[r]);
  readStandardRun(&pieces[0]);
  bool standard = true;
  for (int r = 0; r < runs; ++r) {
    platform::joinThread(&threads[r]);
    standard = standard && pieces[r].standard;
  }
  if (!standard) {
    for (int64_t k = 0; k < count; ++k) entries[k] = XrefEntry{0, 0, XREF_UNLISTED};
    return false;
  }
  cursor = start + (count - 1) * ENTRY_STRIDE + 18;
  cx.table->listedCount += count;
  if (first + count - 1 > cx.table->highest) cx.table->highest = first + count - 1;
  lastStatus = 0;
  return true;
}

// The entries of one subsection (first number, count); numbers that a newer
// section or an earlier subsection of this one listed keep their entry.
int32_t readSubsectionEntries(ReadContext& cx, const uint8_t*& cursor, int64_t first, int64_t count) {
  if (count == 0) return 0;
  if (count > (cx.end - cursor) / MIN_ENTRY_BYTES) return DIAG_COUNT_TOO_LARGE;
  if (first > MAX_OBJECT_NUMBER || count - 1 > MAX_OBJECT_NUMBER - first) return DIAG_NUMBER_TOO_LARGE;
  int64_t last = first + count - 1;
  // numbers above the highest listed are all unlisted still
  const bool unlisted = first > cx.table->highest;
  if (!reserveNumbers(cx.table, last)) return DIAG_NO_MEMORY;
  if (count >= ENTRIES_ON_THREADS && unlisted && readStandardSubsection(cx, cursor, first, count)) {
    // the polls the reading one by one would have made, at its end
    const int64_t before = cx.entriesRead;
    cx.entriesRead += count;
    if (cx.entriesRead / STOP_POLL_READING_INTERVAL > before / STOP_POLL_READING_INTERVAL && stopRequested())
      return DIAG_STOPPED;
    return 0;
  }
  XrefEntry* entries = cx.table->entries.data();
  for (int64_t number = first; number <= last; ++number) {
    if (stopRequestedWhileReading(++cx.entriesRead)) return DIAG_STOPPED;
    int64_t offset, generation;
    uint8_t type;
    if (!readStandardEntry(cursor, cx.end, &offset, &generation, &type)) {
      offset = readNumber(cursor, cx.end);
      if (offset < 0) return DIAG_ENTRY_OFFSET;
      generation = readNumber(cursor, cx.end);
      if (generation < 0) return DIAG_ENTRY_GENERATION;
      while (cursor < cx.end && isWhiteSpace(*cursor)) ++cursor;
      if (cursor >= cx.end) return DIAG_ENTRY_TRUNCATED;
      type = *cursor;
      if (type != XREF_IN_USE && type != XREF_FREE) return DIAG_ENTRY_TYPE;
      ++cursor;
    }
    XrefEntry& entry = entries[number];
    if (entry.kind != XREF_UNLISTED) continue;
    entry.offset = offset;
    entry.generation = generation > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(generation);
    entry.kind = type;
    ++cx.table->listedCount;
    if (number > cx.table->highest) cx.table->highest = number;
  }
  return 0;
}

// A classic section from just after its "xref": every subsection, leaving
// the cursor where the trailer should stand.
int32_t readClassicSection(ReadContext& cx, const uint8_t*& cursor, bool newest) {
  int64_t first = readNumber(cursor, cx.end);
  int64_t count = first < 0 ? -1 : readNumber(cursor, cx.end);
  if (count < 0) return DIAG_FIRST_HEADER;
  while (true) {
    int32_t rc = readSubsectionEntries(cx, cursor, first, count);
    if (rc != 0) return rc;
    first = readNumber(cursor, cx.end);
    if (first < 0) break;  // normally "trailer" stands here
    count = readNumber(cursor, cx.end);
    if (count < 0) return newest ? DIAG_NEWEST_COUNT : DIAG_OLDER_COUNT;
  }
  lastStatus = 0;
  return 0;
}

// The two numbers after the key at key, as "/Root 1 0 R" gives them.
void readReference(const uint8_t* key, const uint8_t* end, int64_t* number, int64_t* generation) {
  const uint8_t* cursor = nameEnd(key, end);
  *number = readNumber(cursor, end);
  *generation = *number < 0 ? -1 : readNumber(cursor, end);
  if (*generation < 0) *generation = -1;
  lastStatus = 0;
}

// The trailer after a classic section: catalog and information references,
// encryption, and the offset of the next older section (-1 at the chain's end).
int32_t readTrailer(ReadContext& cx, const uint8_t* cursor, int64_t* prevOffset) {
  *prevOffset = -1;
  while (cursor < cx.end && isWhiteSpace(*cursor)) ++cursor;
  if (cursor >= cx.end) return DIAG_TRAILER_END;
  if (cx.end - cursor < 7 || std::memcmp(cursor, "trailer", 7) != 0) return DIAG_TRAILER_KEYWORD;
  cursor += 7;
  if (cursor >= cx.end || !(isWhiteSpace(*cursor) || *cursor == '<' || *cursor == '%'))
    return DIAG_TRAILER_AFTER_KEYWORD;
  if (skipSpaceAndComments(cursor, cx.end) < 0) return DIAG_TRAILER_SKIP;
  if (cx.end - cursor < 2 || cursor[0] != '<' || cursor[1] != '<') return DIAG_TRAILER_OPEN;
  const uint8_t* from = cursor + 2;
  const uint8_t* to = findDictEnd(from, cx.end);
  if (!to) return DIAG_TRAILER_CLOSE;

  if (const uint8_t* value = dictionaryValue(from, to, "/Encrypt")) {
    if (noteEncryptEntry(cx.begin, value, to, cx.refs) != 0) return DIAG_ENCRYPTED;
    lastStatus = 0;
  }
  if (cx.refs->rootNumber == -1) {
    if (const uint8_t* key = findKey("/Root", from, to))
      readReference(key, cx.end, &cx.refs->rootNumber, &cx.refs->rootGeneration);
  }
  // an older trailer's /Info is not the document's: an update may have dropped it
  if (cx.refs->trailerFrom == -1) {
    cx.refs->trailerFrom = from - cx.begin;
    cx.refs->trailerTo = to - cx.begin;
    if (const uint8_t* key = findKey("/Info", from, to))
      readReference(key, cx.end, &cx.refs->infoNumber, &cx.refs->infoGeneration);
  }
  // the value may run up to the closing ">>" ("/Prev 1234>>"), so it is read
  // against the image end; a number can't be read across the ">>" itself
  if (const uint8_t* key = findKey("/Prev", from, to)) {
    const uint8_t* value = nameEnd(key, cx.end);
    *prevOffset = readNumber(value, cx.end);
    if (*prevOffset < 0) return DIAG_PREV_NUMBER;
  }
  lastStatus = 0;
  return 0;
}

// The bytes from p hold part of a section: a "startxref", a table or trailer
// keyword, or a cross-reference stream's type.
bool holdsSectionPart(const uint8_t* p, const uint8_t* end) {
  static const char* const WORDS[] = {"xref", "trailer", "/XRef"};
  for (const char* word : WORDS) {
    const size_t length = std::strlen(word);
    for (const uint8_t* q = p; end - q >= static_cast<ptrdiff_t>(length); ++q) {
      const void* hit = std::memchr(q, word[0], static_cast<size_t>(end - q) - length + 1);
      if (!hit) break;
      q = static_cast<const uint8_t*>(hit);
      if (std::memcmp(q, word, length) == 0) return true;
    }
  }
  return false;
}

int32_t readChain(ReadContext& cx) {
  const uint8_t* cursor = cx.end;
  // the newest section the file holds: a section part after the last "%%EOF"
  // (or a file without one) is an update whose end was cut; its "startxref"
  // is taken when it reads, else the table can't serve and the rebuild takes
  // the newest objects
  const bool eof = findLastKeyword(cx.begin, cursor, "%%EOF");
  const bool cut = !eof || holdsSectionPart(cursor + 5, cx.end);
  const uint8_t* eofAt = eof ? cursor : cx.begin;
  if (cut) cursor = cx.end;
  if (!findLastKeyword(cx.begin, cursor, "startxref")) return eof ? DIAG_NO_STARTXREF : DIAG_NO_EOF;
  // the update's own "startxref" comes after its parts, and after the last "%%EOF"
  if (cut && (cursor < eofAt || holdsSectionPart(cursor + 9, cx.end))) return eof ? DIAG_CUT_UPDATE : DIAG_NO_EOF;
  cursor += 9;
  int64_t offset = readNumber(cursor, cx.end);
  if (offset < 0) return DIAG_STARTXREF_NUMBER;

  VisitedSections visited;
  for (bool newest = true;; newest = false) {
    if (offset >= cx.end - cx.begin) return DIAG_NO_SECTION;
    const uint8_t* section = cx.begin + offset;
    if (skipSpaceAndComments(section, cx.end) < 0) return DIAG_NO_SECTION;
    int added = addVisited(&visited, section - cx.begin);
    if (added < 0) return DIAG_NO_MEMORY;
    if (added == 0) return DIAG_SECTION_LOOP;
    if (cx.end - section < 4 || std::memcmp(section, "xref", 4) != 0) {
      // no classic section: a cross-reference stream, or no section at all
      int32_t rc = readStreamSectionOfChain(cx.begin, cx.end, section - cx.begin, newest, cx.table, cx.refs, &offset);
      if (rc == DIAG_XREFSTM_OFFSET) return DIAG_NO_SECTION;
      if (rc != 0) return rc;
      if (offset < 0) break;
      continue;
    }
    cursor = section + 4;
    int32_t rc = readClassicSection(cx, cursor, newest);
    if (rc != 0) return rc;
    rc = readTrailer(cx, cursor, &offset);
    if (rc != 0) return rc;
    rc = readHybridXrefStream(cx.begin, cx.end, cursor, cx.table, cx.refs);
    if (rc != 0) return rc;
    if (offset < 0) break;
  }
  if (cx.table->listedCount == 0) return DIAG_NOTHING_LISTED;
  return 0;
}

void clearTable(XrefTable* table) {
  table->entries.release();
  table->highest = -1;
  table->listedCount = 0;
  table->fromStreams = false;
  // decoded object streams belong to the image the table was read from
  table->objectStreams.release();
}

// How far into the file "%PDF-" is looked for behind junk (a mail or
// printer header, a byte-order mark).
constexpr int64_t HEADER_SEARCH = 65536;
// Entries in use tried to tell which origin a table counts from.
constexpr int LANDING_SAMPLE = 16;

// Where "%PDF-" starts when bytes come before it, else 0.
int64_t headerOrigin(const uint8_t* begin, const uint8_t* end) {
  const int64_t length = end - begin;
  if (length >= 5 && std::memcmp(begin, "%PDF-", 5) == 0) return 0;
  const uint8_t* stop = begin + (length < HEADER_SEARCH ? length : HEADER_SEARCH);
  for (const uint8_t* p = begin + 1; stop - p >= 5; ++p) {
    p = static_cast<const uint8_t*>(std::memchr(p, '%', static_cast<size_t>(stop - p) - 4));
    if (!p) break;
    if (std::memcmp(p, "%PDF-", 5) == 0) return p - begin;
  }
  return 0;
}

// Of the table's first entries in use, how many land on their own object's
// header with shift added to their offsets.
int landingEntries(const uint8_t* begin, const uint8_t* end, const XrefTable& table, int64_t shift) {
  int landed = 0, tried = 0;
  for (size_t n = 1; n < table.entries.count() && tried < LANDING_SAMPLE; ++n) {
    const XrefEntry& entry = table.entries[n];
    if (entry.kind != XREF_IN_USE) continue;
    ++tried;
    const int64_t at = entry.offset + shift;
    uint32_t generation;
    if (at >= 0 && at < end - begin && headerOfNumberAt(begin, end, begin + at, static_cast<int64_t>(n), &generation))
      ++landed;
  }
  return landed;
}

void shiftEntries(XrefTable* table, int64_t shift) {
  for (size_t n = 0; n < table->entries.count(); ++n)
    if (table->entries[n].kind == XREF_IN_USE) table->entries[n].offset += shift;
}

// A file with junk before its header, whose offsets may count from the
// file's start or from the header (its sections and its entries alike, or
// one and not the other): the origins that land the entries on their
// objects. rc is the reading from the file's start, already in table.
int32_t readFromLandingOrigin(const uint8_t* begin, const uint8_t* end, int64_t origin, XrefTable* table,
                              TrailerRefs* refs, int32_t rc) {
  if (rc == 0) {
    if (landingEntries(begin, end, *table, origin) > landingEntries(begin, end, *table, 0)) shiftEntries(table, origin);
    return 0;
  }
  clearTable(table);
  *refs = TrailerRefs();
  ReadContext fromHeader = {begin + origin, end, table, refs, 0};
  int32_t headerRc = readChain(fromHeader);
  if (headerRc == DIAG_ENCRYPTED) return headerRc;
  if (headerRc != 0) {
    // neither origin reads: the first reading's failure stands, for the rebuild
    clearTable(table);
    *refs = TrailerRefs();
    ReadContext fromStart = {begin, end, table, refs, 0};
    return readChain(fromStart);
  }
  for (int64_t* position : {&refs->trailerFrom, &refs->trailerTo, &refs->encryptFrom, &refs->encryptTo})
    if (*position >= 0) *position += origin;
  if (landingEntries(begin, end, *table, origin) >= landingEntries(begin, end, *table, 0)) shiftEntries(table, origin);
  return 0;
}

}  // namespace

bool readCrossReference(const SourceImage& image, XrefTable* table, TrailerRefs* refs) {
  lastStatus = 0;
  *refs = TrailerRefs();
  clearTable(table);
  ReadContext cx = {image.begin(), image.end(), table, refs, 0};
  int32_t rc = cx.begin ? readChain(cx) : DIAG_NO_EOF;
  const int64_t origin = cx.begin ? headerOrigin(cx.begin, cx.end) : 0;
  if (origin > 0 && rc != DIAG_ENCRYPTED) rc = readFromLandingOrigin(cx.begin, cx.end, origin, table, refs, rc);
  if (rc != 0) {
    clearTable(table);
    bool encrypted = refs->encrypted;
    *refs = TrailerRefs();
    refs->encrypted = encrypted;
    lastStatus = rc;
    return false;
  }
  lastStatus = 0;
  return true;
}
