/*
 * Collects object numbers in a growing list, then scans the source object by object until one of
 * them turns up. The answer decides whether a rebuild could place what the table misplaced.
 */
#include "tool/rotate/unplaced_objects.h"

#include "tool/pdfread/scan.h"
#include "tool/rotate/rebuild.h"

// The array's own count is its capacity and used the part filled: 64 slots at first, then as many
// more as it already has.
bool UnplacedObjects::note(int64_t number) {
  if (used == numbers.count()) {
    size_t extra = numbers.count() < 64 ? 64 : numbers.count();
    if (!(numbers.empty() ? numbers.allocate(extra, 0) : numbers.grow(extra, 0))) return false;
  }
  numbers[used++] = number;
  return true;
}

bool sourceHoldsAny(const SourceImage& source, const UnplacedObjects& unplaced) {
  int64_t highest = 0;
  for (size_t k = 0; k < unplaced.used; ++k)
    if (unplaced.numbers[k] > highest) highest = unplaced.numbers[k];
  Array<uint8_t> wanted;
  // without memory for the marks, the rebuild is the safer guess
  if (!wanted.allocate(static_cast<size_t>(highest) + 1, 0)) return true;
  // The numbers serve as indexes, so none may be negative.
  for (size_t k = 0; k < unplaced.used; ++k) wanted[static_cast<size_t>(unplaced.numbers[k])] = 1;
  const int32_t saved = lastStatus;
  const uint8_t* end = source.end();
  const uint8_t* p = source.begin();
  bool found = false;
  // the objects the rebuild would take, found the way it finds them
  for (;;) {
    const uint8_t* header;
    ObjectExtent extent;
    if (findObjectHeader(p, end, &header) != 0 || findObjectEnd(header, end, &extent) != 0) break;
    const uint8_t* c = header;
    int64_t number = readNumber(c, end);
    if (number >= 0 && number <= highest && wanted[static_cast<size_t>(number)]) {
      found = true;
      break;
    }
    // Going on behind the object's end keeps its contents from being searched for headers.
    p = extent.end;
  }
  lastStatus = saved;
  return found;
}
