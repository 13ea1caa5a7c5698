#ifndef ORVANE_PDFREAD_SOURCE_IMAGE_H
#define ORVANE_PDFREAD_SOURCE_IMAGE_H

#include "tool/pdfread/pdf_types.h"

// Read the whole file into image; false with lastStatus 8 (can't read) or 10
// (no memory, or too large for this build).
bool loadSourceImage(const char* path, SourceImage* image);

#endif
