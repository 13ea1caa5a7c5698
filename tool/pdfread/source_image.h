#ifndef ORVANE_PDFREAD_SOURCE_IMAGE_H
#define ORVANE_PDFREAD_SOURCE_IMAGE_H

#include <cstddef>
#include <cstdint>

#include "tool/pdfread/pdf_types.h"

// Read the whole file into image; false with lastStatus 8 (can't read) or 10
// (no memory, or too large for this build), the image then empty. A file of
// no bytes loads as an empty image.
bool loadSourceImage(const char* path, SourceImage* image);

// A mapped image read without its pages brought in ahead (an update's):
// those of the blocks where the table's plain objects stand are brought in
// on threads beside the caller's reading, when no object is compressed (the
// pages are then read from their object streams, not from the file's blocks).
void populateObjectBlocks(const SourceImage& image, const XrefTable& table);
// The same for every block: the rebuild's scan reads the whole file.
void populateWholeImage(const SourceImage& image);

// The same from bytes already in memory (tests, fuzzing, rebuilt images):
// false with lastStatus 10 when no memory is left.
bool loadSourceImageFromBytes(const uint8_t* bytes, size_t length, SourceImage* image);

#endif
