#include "tool/write/xref_table_output.h"

#include <cstdio>

#include "tool/pdfread/table_entry.h"
#include "tool/write/document_id.h"
#include "tool/write/info_dictionary.h"

namespace {

constexpr size_t TABLE_RUN_ENTRIES = 128;

}  // namespace

bool writeTableAndTrailer(const WorkingSet& set, const int64_t* offsets, int64_t xrefPosition, OutputStream* out) {
  const int64_t highest = outputHighestObject(set);
  char text[256];
  int length = std::snprintf(text, sizeof text, "xref\n0 %lld\n0000000000 65535 f \n", static_cast<long long>(highest + 1));
  out->write(text, static_cast<size_t>(length));
  // the entries go out a run at a time, not each as a piece of its own
  char run[TABLE_RUN_ENTRIES * TABLE_ENTRY_LENGTH];
  for (int64_t k = 1; k <= highest;) {
    size_t used = 0;
    for (; k <= highest && used < sizeof run; ++k, used += TABLE_ENTRY_LENGTH) {
      // page copies and a fresh information dictionary, after the source's objects, are generation 0
      uint32_t generation = 0;
      if (k <= set.highestObject && set.xref.entries[k].kind != XREF_UNLISTED) generation = set.xref.entries[k].generation;
      // a number with no object written is free: an in-use entry at offset 0 would be invalid
      formatTableEntry(run + used, offsets[k], generation, offsets[k] > 0 ? 'n' : 'f');
    }
    out->write(run, used);
  }
  length = std::snprintf(text, sizeof text, "trailer\n<<\n/Size %lld\n", static_cast<long long>(highest + 1));
  int64_t number, generation;
  if (outputInfoReference(set, &number, &generation))
    length += std::snprintf(text + length, sizeof text - size_t(length), "/Info %lld %lld R\n",
                            static_cast<long long>(number), static_cast<long long>(generation));
  length += std::snprintf(text + length, sizeof text - size_t(length), "/Root %lld %lld R\n",
                          static_cast<long long>(set.trailer.rootNumber), static_cast<long long>(set.trailer.rootGeneration));
  out->write(text, static_cast<size_t>(length));
  ByteBuffer id;
  if (!appendDocumentId(set, xrefPosition, &id)) return false;
  if (id.used()) {
    out->write(id.data(), id.used());
    out->writeByte('\n');
  }
  length = std::snprintf(text, sizeof text, ">>\nstartxref\n%lld\n%%%%EOF\n", static_cast<long long>(xrefPosition));
  out->write(text, static_cast<size_t>(length));
  return true;
}
