#include "tool/repair/held_objects.h"

#include "tool/pdfread/scan.h"
#include "tool/repair/rebuild.h"

namespace {

// The objects the rebuild would take, found the way it finds them.
void markHeldObjects(const SourceImage& source, HeldObjects* held) {
  const int32_t saved = lastStatus;
  const uint8_t* end = source.end();
  const uint8_t* p = source.begin();
  const int64_t highest = static_cast<int64_t>(held->marks.count()) - 1;
  ScanMemo memo;
  for (;;) {
    const uint8_t* header;
    ObjectExtent extent;
    if (findObjectHeader(p, end, &header, &memo) != 0 || findObjectEnd(header, end, &extent, &memo) != 0) break;
    const uint8_t* c = header;
    int64_t number = readNumber(c, end);
    if (number >= 0 && number <= highest) held->marks[static_cast<size_t>(number)] = 1;
    p = extent.end;
  }
  lastStatus = saved;
}

}  // namespace

bool sourceHoldsObject(const SourceImage& source, int64_t highest, int64_t number, HeldObjects* held) {
  if (!held->scanned) {
    // without memory for the marks, the rebuild is the safer guess
    if (!held->marks.allocate(static_cast<size_t>(highest) + 1, 0)) return true;
    markHeldObjects(source, held);
    held->scanned = true;
  }
  return number >= 0 && number <= highest && held->marks[static_cast<size_t>(number)];
}
