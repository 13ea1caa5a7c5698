// Prints what the reader makes of one file, for the corpus check against qpdf:
// "xref <status>", then "pages <count>" and one object number a line.
#include <cstdio>

#include "tool/pdfread/page_tree.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/source_image.h"
#include "tool/pdfread/xref_reader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_probe FILE\n");
    return 2;
  }
  SourceImage image;
  if (!loadSourceImage(argv[1], &image)) {
    std::printf("load %d\n", int(lastStatus));
    return 0;
  }
  XrefTable table;
  TrailerRefs refs;
  bool read = readCrossReference(image, &table, &refs);
  std::printf("xref %d\n", int(lastStatus));
  if (!read) return 0;
  PageList pages;
  long long count = walkPageTree(image, refs.rootNumber, table, &pages);
  if (count < 0) {
    std::printf("walk %d\n", int(lastStatus));
    return 0;
  }
  std::printf("pages %lld\n", count);
  for (size_t i = 0; i < pages.pages.count(); ++i) std::printf("%lld\n", (long long)pages.pages[i].objectNumber);
  return 0;
}
