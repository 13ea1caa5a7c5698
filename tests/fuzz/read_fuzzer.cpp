// Any bytes as a source file: loading, the cross-reference chain, the page
// walk and object lookups must end with a code, never outside the image.
#include <cstddef>
#include <cstdint>

#include "tool/pdfread/object_lookup.h"
#include "tool/pdfread/page_tree.h"
#include "tool/pdfread/dictionary.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/source_image.h"
#include "tool/pdfread/xref_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SourceImage image;
  if (!loadSourceImageFromBytes(data, size, &image)) return 0;
  const uint8_t* begin = image.begin();
  const uint8_t* end = image.end();

  // the helpers on the raw bytes, as the rebuild and the writer use them
  if (size > 2) {
    findKey("/Type", begin, end);
    findDictEnd(begin + 2, end);
    const uint8_t* cursor = end;
    findLastKeyword(begin, cursor, "obj");
  }

  XrefTable table;
  TrailerRefs refs;
  if (!readCrossReference(image, &table, &refs)) return 0;
  PageList pages;
  walkPageTree(image, refs.rootNumber, table, &pages);

  const int64_t probes[] = {0, 1, 2, 3, refs.rootNumber, refs.infoNumber, table.highest, table.highest + 1};
  for (int64_t number : probes) {
    const uint8_t* bufferEnd = nullptr;
    const uint8_t* body = locateObjectBody(image, table, number, &bufferEnd);
    if (body && bufferEnd > body && *body == '<') findDictEnd(body + 1, bufferEnd);
  }
  for (size_t i = 0; i < pages.pages.count() && i < 64; ++i) {
    const uint8_t* bufferEnd = nullptr;
    const uint8_t* body = locateObjectBody(image, table, pages.pages[i].objectNumber, &bufferEnd);
    if (body && bufferEnd - body >= 2) {
      const uint8_t* close = findDictEnd(body + 2, bufferEnd);
      if (close) findKey("/Rotate", body + 2, close);
    }
  }
  return 0;
}
