// Any bytes as a content stream, and as a source file whose pages are read
// for their text: reading must end with a verdict or a code, never outside
// the data, never slow.
#include <cstddef>
#include <cstdint>

#include "tool/content/page_text.h"
#include "tool/pdfread/page_tree.h"
#include "tool/pdfread/source_image.h"
#include "tool/pdfread/xref_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t twoByte[] = {'F', '2'};
  const FontCodeLength fonts[] = {{twoByte, 2, 2}};
  ContentReading reading;
  readContentStream(data, size, Matrix(), fonts, 1, VisibleBox(), &reading);
  judgeTally(reading.tally);

  SourceImage image;
  if (!loadSourceImageFromBytes(data, size, &image)) return 0;
  XrefTable table;
  TrailerRefs refs;
  if (!readCrossReference(image, &table, &refs)) return 0;
  PageList pages;
  if (walkPageTree(image, refs.rootNumber, table, &pages) < 0) return 0;
  Array<PageText> texts;
  readDocumentText(image, table, pages, &texts);
  return 0;
}
