/*
 * Reads a PDF cross-reference stream into the merged table and writes such streams back out. On
 * the read side, readStreamSectionOfChain and readHybridXrefStream both lead to
 * readXrefStreamSection, which checks the dictionary, decodes the data and then merges the rows.
 * Sections have to be read newest first, because a slot that is already listed keeps its entry,
 * and the shared TrailerRefs likewise keeps the first values noted. On the write side,
 * xrefRowWidths picks the field widths, the rows are packed plainly or by encodeXrefLines, and
 * appendXrefStreamWithData puts the object around the bytes.
 */
#include "tool/pdfread/xref_stream.h"

#include <cstdio>
#include <cstring>

#include "tool/pdfread/scan.h"
#include "tool/link/run_flags.h"
#include "tool/pdfread/stream_object.h"
#include "tool/link/stop_poll.h"

namespace {

// readField gathers a field in a uint64_t, so a ninth byte would push the first one out.
constexpr int64_t MAX_FIELD_WIDTH = 8;
// decoded data beyond what the entries need (a predictor's row bytes, padding)
constexpr size_t DECODE_SLACK = 64 * 1024;

// The /Index pairs, read one at a time straight from the dictionary's bytes.
struct IndexCursor {
  // Stands behind the last pair read, and moves on when both numbers of a pair have been read.
  const uint8_t* p = nullptr;
  // The end of the dictionary, not of the array: the "]" ends the pairs.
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

// Big-endian: the bytes 01 0A give 1 * 256 + 10 = 266. A width of 0 gives 0, the default for an
// absent second or third field.
uint64_t readField(const uint8_t* p, int64_t width) {
  uint64_t value = 0;
  for (int64_t i = 0; i < width; ++i) value = value << 8 | p[i];
  return value;
}

}  // namespace

// With room for 1000 entries, highest 1200 needs 201 more, which is raised to 1000 to make 2000.
// Where doubling would pass MAX_OBJECT_NUMBER + 1 entries, it grows by just what is needed.
// Growing may move the entries, so take references to slots afterwards.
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

int32_t noteEncryptEntry(const uint8_t* begin, const uint8_t* value, const uint8_t* to, TrailerRefs* refs) {
  // a null value is no value: the key is as good as absent
  const uint8_t* after = skipValueOrReference(value, to);
  if (after && valueIsName(value, after, "null")) return 0;
  refs->encrypted = true;
  // Positions are kept relative to begin. encryptTo stays -1 when the value's end can't be found;
  // such a value still counts as encryption.
  if (refs->encryptFrom == -1) {
    refs->encryptFrom = value - begin;
    refs->encryptTo = after ? after - begin : -1;
  }
  return keepEncryption ? 0 : DIAG_ENCRYPTED;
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
  const uint8_t* encrypt = dictionaryValue(from, to, "/Encrypt");
  if (encrypt && noteEncryptEntry(begin, encrypt, to, refs) != 0) return DIAG_ENCRYPTED;

  int64_t size = 0;
  // /Size is one more than the highest number, hence the + 1 in the limit.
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
  // Rows of no bytes would need no data at all, yet each would read as type 1 at offset 0.
  if (entryWidth == 0) return DIAG_XREFSTM_WIDTHS;

  IndexCursor index;
  index.size = size;
  const uint8_t* indexValue = dictionaryValue(from, to, "/Index");
  if (indexValue) {
    // The array has to stand here directly; a reference to one is refused.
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
  // Runs on a copy of the cursor, so that index still stands at the first pair for the merge
  // below.
  while ((more = nextIndexPair(&counting, &first, &count)) == 1) {
    // Comparing count with what is left above first avoids the sum first + count, which could
    // overflow for a huge count. With first at MAX_OBJECT_NUMBER, a count of 1 still passes.
    if (first < 0 || count < 0 || first > MAX_OBJECT_NUMBER || count > MAX_OBJECT_NUMBER + 1 - first)
      return DIAG_XREFSTM_INDEX;
    totalEntries += count;
    // Pairs may overlap or repeat, so their ranges alone don't bound the sum. This limit does, and
    // with it the sizes computed from it below.
    if (totalEntries > MAX_OBJECT_NUMBER + 1) return DIAG_XREFSTM_INDEX;
    if (count > 0 && first + count - 1 > highest) highest = first + count - 1;
  }
  if (more < 0) return DIAG_XREFSTM_INDEX;

  size_t needed = size_t(totalEntries) * size_t(entryWidth);
  // One byte more per entry leaves room for a PNG predictor's filter bytes. 1000 entries of 5
  // bytes need 5000, and may decode to 6000 + 65536 = 71536.
  size_t limit = size_t(totalEntries) * size_t(entryWidth + 1) + DECODE_SLACK;
  DecodedData data;
  int32_t status = decodeStreamData(stream, limit, &data);
  if (status == DIAG_FLATE_NO_MEMORY) return DIAG_XREFSTM_NO_MEMORY;
  if (status != 0) return DIAG_XREFSTM_DECODE;
  if (data.length < needed) return DIAG_XREFSTM_SHORT;

  // Done once before the merge, so each index below is in range and no slot moves. Without entries
  // highest is -1 and the table stays as it is.
  if (highest >= 0 && !ensureXrefCapacity(table, highest)) return DIAG_XREFSTM_NO_MEMORY;
  const uint8_t* entry = data.begin();
  int64_t rowsRead = 0;
  while (nextIndexPair(&index, &first, &count) == 1) {
    // The step to the next row is in the loop header, so that a row skipped by continue is still
    // passed over.
    for (int64_t k = 0; k < count; ++k, entry += entryWidth) {
      if (stopRequestedWhileReading(++rowsRead)) return DIAG_STOPPED;
      XrefEntry& slot = table->entries[size_t(first + k)];
      // Outside a hybrid stream this also decides between two rows for one number in the same
      // section: the first one stays.
      bool takes = slot.kind == XREF_UNLISTED || (hybrid && slot.kind == XREF_FREE);
      if (!takes) continue;
      // An absent type field means type 1, unlike the other two fields, which default to 0.
      uint64_t type = widths[0] == 0 ? 1 : readField(entry, widths[0]);
      uint64_t second = readField(entry + widths[0], widths[1]);
      uint64_t third = readField(entry + widths[0] + widths[1], widths[2]);
      // Both values are clamped because a plain cast would change their meaning: an offset could
      // turn negative, and a third field of 2^32 would become 0.
      if (second > uint64_t(INT64_MAX)) second = uint64_t(INT64_MAX);
      if (third > UINT32_MAX) third = UINT32_MAX;
      // any other type stands for the null object, which a free entry says as well
      uint8_t kind = type == 1 ? XREF_IN_USE : type == 2 ? XREF_COMPRESSED : XREF_FREE;
      // A hybrid stream that replaces a free entry adds no newly listed number, so the count
      // stays.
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
  // /Info is taken along with the first trailer noted. When that one has none, the /Info of an
  // older stream is not looked up here, whereas /Root goes on being sought.
  if (refs->trailerFrom == -1) {
    refs->trailerFrom = from - begin;
    refs->trailerTo = to - begin;
    if (readReferenceValue(dictionaryValue(from, to, "/Info"), to, &refNumber, &refGeneration)) {
      refs->infoNumber = refNumber;
      refs->infoGeneration = refGeneration;
    }
  }
  // the stream is a cross-reference section, no object to carry over
  if (number >= 0 && size_t(number) < table->entries.count()) {
    XrefEntry& own = table->entries[size_t(number)];
    // The offset is compared because the number may belong to another object in a newer section.
    // Marking the slot free rather than unlisted keeps older chain sections from filling it again.
    if (own.kind == XREF_IN_USE && own.offset == offset) own.kind = XREF_FREE;
  }
  const uint8_t* prev = dictionaryValue(from, to, "/Prev");
  if (prev) {
    int64_t prevOffset;
    // By now the entries are merged, so a /Prev that does not read fails the section but leaves
    // them in the table.
    if (!readIntegerValue(prev, to, &prevOffset) || prevOffset < 0) return DIAG_XREFSTM_PREV;
    section->prevOffset = prevOffset;
  }
  return 0;
}

int32_t readStreamSectionOfChain(const uint8_t* begin, const uint8_t* end, int64_t offset, bool newest,
                                 XrefTable* table, TrailerRefs* refs, int64_t* prevOffset) {
  XrefStreamSection section;
  int32_t status = readXrefStreamSection(begin, end, offset, false, table, refs, &section);
  if (status != 0) return status;
  if (newest) table->fromStreams = true;
  *prevOffset = section.prevOffset;
  return 0;
}

int32_t readHybridXrefStream(const uint8_t* begin, const uint8_t* end, const uint8_t* trailer, XrefTable* table,
                             TrailerRefs* refs) {
  const uint8_t* p = nextSignificant(trailer, end);
  // Anything but a trailer keyword with a dictionary behind it answers 0, as if there were no
  // hybrid part.
  if (end - p < 7 || std::memcmp(p, "trailer", 7) != 0) return 0;
  p = nextSignificant(p + 7, end);
  const uint8_t* after = skipValue(p, end);
  if (!after || end - p < 2 || p[0] != '<' || p[1] != '<') return 0;
  const uint8_t* from = p + 2;
  const uint8_t* to = after - 2;
  const uint8_t* value = dictionaryValue(from, to, "/XRefStm");
  if (!value) return 0;
  int64_t offset;
  if (!readIntegerValue(value, to, &offset) || offset < 0) return DIAG_XREFSTM_OFFSET;
  // its /Prev is not followed: the classic trailer's /Prev goes on with the chain
  XrefStreamSection section;
  // Though unused, a /Prev in this stream that does not read still makes the call fail.
  return readXrefStreamSection(begin, end, offset, true, table, refs, &section);
}

namespace {

// 0 and 255 take 1 byte, 256 takes 2. The loop stops at 8 because shifting a 64-bit value by 64 is
// undefined.
int bytesFor(uint64_t value) {
  int n = 1;
  while (n < 8 && (value >> (8 * n)) != 0) ++n;
  return n;
}

// The reverse of readField, filled from the last byte. Higher bytes that don't fit are dropped
// silently, so width has to cover the value.
void putField(uint8_t* p, uint64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    p[i] = uint8_t(value);
    value >>= 8;
  }
}

bool appendNumberText(ByteBuffer* out, const char* format, long long a, long long b = 0) {
  char text[128];
  int length = std::snprintf(text, sizeof text, format, a, b);
  // snprintf returns the length the whole text would have, so a cut-off text is refused instead of
  // appended.
  return length > 0 && size_t(length) < sizeof text && out->append(text, size_t(length));
}

}  // namespace

// One pair of widths serves the whole stream, so rows encoded in several batches need the widths
// of all of them together. Without rows both are 1.
void xrefRowWidths(const XrefStreamRow* rows, size_t count, int* secondWidth, int* thirdWidth) {
  uint64_t largestSecond = 0, largestThird = 0;
  for (size_t i = 0; i < count; ++i) {
    if (rows[i].second > largestSecond) largestSecond = rows[i].second;
    if (rows[i].third > largestThird) largestThird = rows[i].third;
  }
  *secondWidth = bytesFor(largestSecond);
  *thirdWidth = bytesFor(largestThird);
}

// above has to be zeros before the stream's first row and be passed on unchanged between batches.
// out needs rowBytes + 1 bytes for each row.
void encodeXrefLines(const XrefStreamRow* rows, size_t count, int secondWidth, int thirdWidth, uint8_t* above,
                     uint8_t* out) {
  const size_t rowBytes = size_t(1 + secondWidth + thirdWidth);
  for (size_t i = 0; i < count; ++i) {
    uint8_t row[XREF_ROW_MOST];
    row[0] = rows[i].type;
    putField(row + 1, rows[i].second, secondWidth);
    putField(row + 1 + secondWidth, rows[i].third, thirdWidth);
    // PNG "Up": each row's difference to the one above
    *out++ = 2;
    // The difference wraps modulo 256: 5 below 15 is written as 246, and adding 15 when decoding
    // gives 5 again.
    for (size_t k = 0; k < rowBytes; ++k) *out++ = uint8_t(row[k] - above[k]);
    std::memcpy(above, row, rowBytes);
  }
}

// On failure out may already hold part of the object, which the caller has to discard or give up.
bool appendXrefStreamWithData(int64_t objectNumber, int64_t size, const XrefStreamRow* rows, size_t count,
                              int secondWidth, int thirdWidth, const char* extraEntries, bool compressed,
                              const uint8_t* data, size_t dataLength, ByteBuffer* out) {
  const size_t rowBytes = size_t(1 + secondWidth + thirdWidth);
  bool ok = appendNumberText(out, "%lld 0 obj\n<< /Type /XRef /Size %lld", objectNumber, size) &&
            appendNumberText(out, " /W [1 %lld %lld] /Index [", secondWidth, thirdWidth);
  if (!rows) ok = ok && appendNumberText(out, "0 %lld", (long long)count);
  for (size_t i = 0; ok && rows && i < count;) {
    // Consecutive numbers form one /Index pair: rows 0, 1, 2, 7, 8 give "0 3 7 2".
    size_t j = i + 1;
    while (j < count && rows[j].number == rows[j - 1].number + 1) ++j;
    ok = appendNumberText(out, i == 0 ? "%lld %lld" : " %lld %lld", rows[i].number, (long long)(j - i));
    i = j;
  }
  ok = ok && out->appendText("]") && out->appendText(extraEntries);
  if (ok && compressed)
    ok = appendNumberText(out, " /Filter /FlateDecode /DecodeParms << /Columns %lld /Predictor 12 >>", (long long)rowBytes);
  // /Length counts the data alone, without the line break before "endstream".
  ok = ok && appendNumberText(out, " /Length %lld >>\nstream\n", (long long)dataLength) && out->append(data, dataLength) &&
       out->appendText("\nendstream\nendobj\n");
  return ok;
}

bool appendXrefStreamObject(int64_t objectNumber, int64_t size, const XrefStreamRow* rows, size_t count,
                            const char* extraEntries, bool compress, ByteBuffer* out) {
  int w2, w3;
  xrefRowWidths(rows, count, &w2, &w3);
  const size_t rowBytes = size_t(1 + w2 + w3);
  const size_t lineBytes = compress ? rowBytes + 1 : rowBytes;
  DecodedData raw;
  // The division tests for overflow before count * lineBytes is computed; a wrapped product would
  // allocate too little for the rows.
  if (count > SIZE_MAX / lineBytes || !raw.block.allocate(count * lineBytes)) return false;
  raw.length = count * lineBytes;
  if (compress) {
    // PNG takes the row above the first one as zeros.
    uint8_t above[XREF_ROW_MOST] = {};
    encodeXrefLines(rows, count, w2, w3, above, raw.block.data());
    DecodedData packed;
    if (deflateData(raw.begin(), raw.length, &packed, XREF_STREAM_LEVEL) != 0) return false;
    return appendXrefStreamWithData(objectNumber, size, rows, count, w2, w3, extraEntries, true, packed.begin(),
                                    packed.length, out);
  }
  // Plain rows carry no filter byte, matching a dictionary written without /DecodeParms.
  uint8_t* p = raw.block.data();
  for (size_t i = 0; i < count; ++i) {
    p[0] = rows[i].type;
    putField(p + 1, rows[i].second, w2);
    putField(p + 1 + w2, rows[i].third, w3);
    p += lineBytes;
  }
  return appendXrefStreamWithData(objectNumber, size, rows, count, w2, w3, extraEntries, false, raw.begin(),
                                  raw.length, out);
}
