#ifndef ORVANE_PDFREAD_PAGE_TREE_H
#define ORVANE_PDFREAD_PAGE_TREE_H

#include <cstdint>

#include "tool/pdfread/pdf_types.h"

// List the pages from the catalog rootNumber. Answers the root's /Count (the
// number of pages found when it has none), or -1 with a code in lastStatus.
int64_t walkPageTree(const SourceImage& image, int64_t rootNumber, const XrefTable& table, PageList* pages);

#endif
