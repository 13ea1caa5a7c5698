#include "tool/pdfread/xref_stream.h"

#include "tool/pdfread/scan.h"
#include "tool/pdfread/stream_object.h"

namespace {

constexpr int64_t MAX_FIELD_WIDTH = 8;
// decoded data beyond what the entries need (a predictor's row bytes, padding)
constexpr size_t DECODE_SLACK = 64 * 1024;

// The /Index pairs, read one at a time straight from the dictionary's bytes.
struct IndexCursor {
  const uint8_t* p = nullptr;
  const uint8_t* end = nullptr;
  int64_t size = 0;
  bool useDefault = false;  // no /Index: one subsection 0../Size-1
  bool defaultDone = false;
};

// 1 with the next pair, 0 at the array's end, -1 when it is malformed.
int nextIndexPair(IndexCursor* cursor, int64_t* first, int64_t* count) {
  if (cursor->useDefault) {
    if (cursor->defaultDone) return 0;
    cursor->defaultDone = true;
    *first = 0;
    *count = cursor->size;
    return 1;
  }
  const uint8_t* value = nextSignificant(cursor->p, cursor->end);
  if (value < cursor->end && *value == ']') return 0;
  const uint8_t* afterFirst = skipValue(value, cursor->end);
  if (!afterFirst || !readIntegerValue(value, cursor->end, first)) return -1;
  const uint8_t* second = nextSignificant(afterFirst, cursor->end);
  const uint8_t* afterSecond = skipValue(second, cursor->end);
  if (!afterSecond || !readIntegerValue(second, cursor->end, count)) return -1;
  cursor->p = afterSecond;
  return 1;
}

uint64_t readField(const uint8_t* p, int64_t width) {
  uint64_t value = 0;
  for (int64_t i = 0; i < width; ++i) value = value << 8 | p[i];
  return value;
}

}  // namespace

bool ensureXrefCapacity(XrefTable* table, int64_t highest) {
  size_t needed = size_t(highest) + 1;
  size_t have = table->entries.count();
  if (needed <= have) return true;
  XrefEntry unlisted = {0, 0, XREF_UNLISTED};
  if (table->entries.empty()) return table->entries.allocate(needed, unlisted);
  size_t extra = needed - have;
  if (extra < have) extra = have;
  if (have + extra > size_t(MAX_OBJECT_NUMBER) + 1) extra = needed - have;
  return table->entries.grow(extra, unlisted);
}

int32_t readXrefStreamSection(const uint8_t* begin, const uint8_t* end, int64_t offset, bool hybrid,
                              XrefTable* table, TrailerRefs* refs, XrefStreamSection* section) {
  int64_t number = -1, generation = -1;
  const uint8_t* body = openIndirectObject(begin, end, offset, &number, &generation);
  if (!body) return DIAG_XREFSTM_OFFSET;
  section->objectNumber = number;
  section->prevOffset = -1;
  StreamObject stream;
  // /Length of a cross-reference stream is direct; otherwise "endstream" decides
  if (openStreamObject(body, end, -1, &stream) != 0) return DIAG_XREFSTM_STREAM;
  const uint8_t* from = stream.dictFrom;
  const uint8_t* to = stream.dictTo;
  if (!valueIsName(dictionaryValue(from, to, "/Type"), to, "/XRef")) return DIAG_XREFSTM_TYPE;
  if (dictionaryValue(from, to, "/Encrypt")) {
    refs->encrypted = true;
    return DIAG_ENCRYPTED;
  }

  int64_t size = 0;
  if (!readIntegerValue(dictionaryValue(from, to, "/Size"), to, &size) || size < 0 || size > MAX_OBJECT_NUMBER + 1)
    return DIAG_XREFSTM_SIZE;
  int64_t widths[3];
  size_t widthCount = 0;
  if (!readIntegerArray(dictionaryValue(from, to, "/W"), to, widths, 3, &widthCount) || widthCount != 3)
    return DIAG_XREFSTM_WIDTHS;
  for (int64_t w : widths) {
    if (w < 0 || w > MAX_FIELD_WIDTH) return DIAG_XREFSTM_WIDTHS;
  }
  int64_t entryWidth = widths[0] + widths[1] + widths[2];
  if (entryWidth == 0) return DIAG_XREFSTM_WIDTHS;

  IndexCursor index;
  index.size = size;
  const uint8_t* indexValue = dictionaryValue(from, to, "/Index");
  if (indexValue) {
    if (*indexValue != '[') return DIAG_XREFSTM_INDEX;
    index.p = indexValue + 1;
    index.end = to;
  } else {
    index.useDefault = true;
  }
  // first pass: every pair in range, and the entries they make
  IndexCursor counting = index;
  int64_t totalEntries = 0;
  int64_t highest = -1;
  int64_t first, count;
  int more;
  while ((more = nextIndexPair(&counting, &first, &count)) == 1) {
    if (first < 0 || count < 0 || first > MAX_OBJECT_NUMBER || count > MAX_OBJECT_NUMBER + 1 - first)
      return DIAG_XREFSTM_INDEX;
    totalEntries += count;
    if (totalEntries > MAX_OBJECT_NUMBER + 1) return DIAG_XREFSTM_INDEX;
    if (count > 0 && first + count - 1 > highest) highest = first + count - 1;
  }
  if (more < 0) return DIAG_XREFSTM_INDEX;

  size_t needed = size_t(totalEntries) * size_t(entryWidth);
  size_t limit = size_t(totalEntries) * size_t(entryWidth + 1) + DECODE_SLACK;
  DecodedData data;
  int32_t status = decodeStreamData(stream, limit, &data);
  if (status == DIAG_FLATE_NO_MEMORY) return DIAG_XREFSTM_NO_MEMORY;
  if (status != 0) return DIAG_XREFSTM_DECODE;
  if (data.length < needed) return DIAG_XREFSTM_SHORT;

  if (highest >= 0 && !ensureXrefCapacity(table, highest)) return DIAG_XREFSTM_NO_MEMORY;
  const uint8_t* entry = data.begin();
  while (nextIndexPair(&index, &first, &count) == 1) {
    for (int64_t k = 0; k < count; ++k, entry += entryWidth) {
      XrefEntry& slot = table->entries[size_t(first + k)];
      bool takes = slot.kind == XREF_UNLISTED || (hybrid && slot.kind == XREF_FREE);
      if (!takes) continue;
      uint64_t type = widths[0] == 0 ? 1 : readField(entry, widths[0]);
      uint64_t second = readField(entry + widths[0], widths[1]);
      uint64_t third = readField(entry + widths[0] + widths[1], widths[2]);
      if (second > uint64_t(INT64_MAX)) second = uint64_t(INT64_MAX);
      if (third > UINT32_MAX) third = UINT32_MAX;
      // any other type stands for the null object, which a free entry says as well
      uint8_t kind = type == 1 ? XREF_IN_USE : type == 2 ? XREF_COMPRESSED : XREF_FREE;
      if (slot.kind == XREF_UNLISTED) table->listedCount++;
      slot.offset = int64_t(second);
      slot.generation = uint32_t(third);
      slot.kind = kind;
      if (first + k > table->highest) table->highest = first + k;
    }
  }

  int64_t refNumber, refGeneration;
  if (refs->rootNumber == -1 &&
      readReferenceValue(dictionaryValue(from, to, "/Root"), to, &refNumber, &refGeneration)) {
    refs->rootNumber = refNumber;
    refs->rootGeneration = refGeneration;
  }
  if (refs->infoNumber == -1 &&
      readReferenceValue(dictionaryValue(from, to, "/Info"), to, &refNumber, &refGeneration)) {
    refs->infoNumber = refNumber;
    refs->infoGeneration = refGeneration;
  }
  const uint8_t* prev = dictionaryValue(from, to, "/Prev");
  if (prev) {
    int64_t prevOffset;
    if (!readIntegerValue(prev, to, &prevOffset) || prevOffset < 0) return DIAG_XREFSTM_PREV;
    section->prevOffset = prevOffset;
  }
  return 0;
}
