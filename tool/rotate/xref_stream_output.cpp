/*
 * Supplies the pieces of an output that ends in a cross-reference stream: the test whether one is
 * needed, the bytes of a page lifted out of its object stream, and the closing table with its
 * startxref. The offsets passed to xrefStreamTail must already be final, because the rows record
 * them.
 */
#include "tool/rotate/xref_stream_output.h"

#include <cstdio>

#include "tool/pdfread/object_stream.h"
#include "tool/pdfread/stream_object.h"
#include "tool/pdfread/xref_stream.h"
#include "tool/rotate/object_access.h"

// A classic table has no entry form for an object inside an object stream, so a single compressed
// entry decides it.
bool writesXrefStream(const XrefTable& table) {
  if (table.fromStreams) return true;
  size_t count = table.entries.count();
  for (size_t i = 0; i < count; ++i) {
    if (table.entries[i].kind == XREF_COMPRESSED) return true;
  }
  return false;
}

bool separatedPageBytes(const WorkingSet& set, int64_t i, ByteBuffer* out) {
  ObjectBody body;
  if (!findObjectBody(set, i, &body)) return false;
  const uint8_t* base = objectBufferBase(set.source, set.xref, i);
  if (!base) return false;
  // the object is its dictionary: whatever follows it in the stream's slot stays behind
  const uint8_t* stop = skipValue(body.begin, body.end);
  if (!stop) return false;
  // Edit positions count from the base of the buffer that holds the object, which for a compressed
  // page is not the file.
  const uint8_t* start = base + set.editStart[i];
  // An insertion replaces nothing, so copying resumes where it stopped; otherwise the old entry
  // between start and resume is dropped.
  const uint8_t* resume = entryIsInsertion(set, i) ? start : base + set.editEnd[i];
  // Both cuts must lie inside the dictionary, or the unsigned lengths below would wrap.
  if (start < body.begin || start > stop || resume < start || resume > stop) return false;
  char text[64];
  int length = std::snprintf(text, sizeof text, "%lld 0 obj\n", static_cast<long long>(i));
  if (!out->append(text, size_t(length)) || !out->append(body.begin, size_t(start - body.begin))) return false;
  length = std::snprintf(text, sizeof text, "/Rotate %d", set.pageRotation[i]);
  if (!out->append(text, size_t(length))) return false;
  // Keeps the new angle apart from the bytes that follow it.
  if (entryIsInsertion(set, i) && !out->appendByte('\n')) return false;
  return out->append(resume, size_t(stop - resume)) && out->appendText("\nendobj\n");
}

bool xrefStreamTail(const WorkingSet& set, const int64_t* offsets, int64_t xrefPosition, ByteBuffer* out) {
  const int64_t highest = set.highestObject;
  const XrefTable& table = set.xref;
  Array<XrefStreamRow> rows;
  // With highest 10 this makes 12 rows: objects 0 to 10, and the stream itself as 11.
  if (!rows.allocate(size_t(highest) + 2)) return false;
  rows[0] = {0, 0, 0, 65535};
  for (int64_t i = 1; i <= highest; ++i) {
    const XrefEntry& entry = table.entries[size_t(i)];
    XrefStreamRow row = {i, 0, 0, 0};
    // A compressed entry keeps its index within the stream in generation, so a page now written on
    // its own gets generation 0 instead.
    if (offsets[i] > 0) {
      row = {i, 1, uint64_t(offsets[i]), entry.kind == XREF_IN_USE ? entry.generation : 0};
    } else if (entry.kind == XREF_COMPRESSED && entry.offset > 0 && entry.offset <= highest &&
               offsets[entry.offset] > 0 && table.entries[size_t(entry.offset)].kind == XREF_IN_USE) {
      // still inside its object stream, which was copied as it is
      row = {i, 2, uint64_t(entry.offset), entry.generation};
    } else if (entry.kind == XREF_FREE) {
      // Objects with neither an offset nor a copied container keep the free row set above.
      row.third = entry.generation;
    }
    rows[size_t(i)] = row;
  }
  // The stream lists itself, so xrefPosition must be where its first byte will land; startxref
  // repeats it.
  rows[size_t(highest) + 1] = {highest + 1, 1, uint64_t(xrefPosition), 0};

  const TrailerRefs& refs = set.trailer;
  char entries[160];
  int length = std::snprintf(entries, sizeof entries, " /Root %lld %lld R", static_cast<long long>(refs.rootNumber),
                             static_cast<long long>(refs.rootGeneration));
  if (refs.infoNumber != -1)
    std::snprintf(entries + length, sizeof entries - size_t(length), " /Info %lld %lld R",
                  static_cast<long long>(refs.infoNumber), static_cast<long long>(refs.infoGeneration));
  if (!appendXrefStreamObject(highest + 1, highest + 2, rows.data(), rows.count(), entries, true, out)) return false;
  char tail[64];
  length = std::snprintf(tail, sizeof tail, "startxref\n%lld\n%%%%EOF\n", static_cast<long long>(xrefPosition));
  return out->append(tail, size_t(length));
}
