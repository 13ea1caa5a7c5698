// Which way up a page's text stands: its content streams and the Form
// XObjects they paint, read through the page's resources, and the verdict
// drawn cautiously from the glyphs counted.
#ifndef ORVANE_CONTENT_PAGE_TEXT_H
#define ORVANE_CONTENT_PAGE_TEXT_H

#include <cstdint>

#include "tool/content/content_stream.h"
#include "tool/pdfread/pdf_types.h"

// A page says which way is up only with this many glyphs: a page number, a
// stamp or a short label alone is too little to turn a page for.
constexpr int64_t MIN_UPRIGHT_GLYPHS = 30;
// ... and only when this share of them (in percent) agree: a page of text
// with a sideways caption or table head still reads clearly, one laid out
// half one way and half the other does not.
constexpr int64_t MIN_AGREEING_PERCENT = 90;

// Form XObjects are read nested at most this deep, and at most this many
// for one page: a form that paints itself, or forms that paint each other
// many times over, end there.
constexpr int MAX_FORM_DEPTH = 8;
constexpr int64_t MAX_FORMS_PER_PAGE = 4096;
// The decoded bytes of one page's streams and forms read at most, and of a
// whole file: a form painted on every page, or streams that inflate a
// thousandfold, end there instead of making the run slow. The file's share
// grows with its size, so that what it really holds is always read. A
// 32-bit build keeps the pages that its threads decode at once smaller,
// beside a source mapped into the same address space.
constexpr size_t MAX_PAGE_CONTENT_BYTES = (sizeof(void*) == 4 ? 16u : 64u) * 1024u * 1024u;
constexpr size_t FILE_CONTENT_BASE_BYTES = 256u * 1024u * 1024u;
constexpr size_t FILE_CONTENT_PER_SOURCE_BYTE = 4;
// Each font looked up and each form opened costs this much of those bounds
// too, so that tiny forms with long font lists painted over and over can't
// make the lookups outgrow them.
constexpr size_t LOOKUP_COST_BYTES = 256;

enum TextVerdict : uint8_t {
  TEXT_NONE = 0,        // no glyph shown (images only, nothing, or contents that do not read)
  TEXT_TOO_LITTLE = 1,  // fewer than MIN_UPRIGHT_GLYPHS
  TEXT_MIXED = 2,       // no direction shared by MIN_AGREEING_PERCENT of the glyphs
  TEXT_CLEAR = 3        // upQuarter is the page's direction
};

// An entry that an ancestor gives the pages below it: the ancestor, the
// entry's value (nullptr: none) and the end of the buffer holding it.
struct InheritedValue {
  int64_t owner = -1;
  const uint8_t* value = nullptr;
  const uint8_t* end = nullptr;
};

// What the pages of one file share while they are read in turn.
struct FileTextReading {
  size_t bytesLeft = 0;  // of the file's budget
  // /Resources, /MediaBox and /CropBox (by InheritSlot) as the last ancestor
  // read gave them, read once for the pages that take them in a row (the
  // ancestor's /Kids may be long).
  InheritedValue inherited[3];
};
void startTextReading(const SourceImage& image, FileTextReading* reading);

struct PageText {
  uint8_t verdict = TEXT_NONE;
  uint8_t upQuarter = QUARTER_UP;  // the most glyphs' up direction in user space (a Quarter)
  int64_t glyphs = 0;
  int64_t agreeing = 0;  // glyphs whose up direction is upQuarter
};

// Read the page's text direction. Every failure to read (a missing object,
// an undecodable stream, broken syntax) leaves the verdict TEXT_NONE: such
// a page is left as it is. lastStatus is kept as it was.
PageText readPageText(const SourceImage& image, const XrefTable& table, const PageLine& page,
                      FileTextReading* reading);

// Every page's text, in page order, into out (P entries), read on several
// threads in runs of TEXT_RUN_PAGES pages; each run has an equal share of
// the file's budget, so that no verdict depends on which thread read what.
// False when memory runs out.
constexpr size_t TEXT_RUN_PAGES = 256;
constexpr int TEXT_THREADS = 8;
bool readDocumentText(const SourceImage& image, const XrefTable& table, const PageList& pages, Array<PageText>* out);

// The verdict for a tally of glyphs.
PageText judgeTally(const GlyphTally& tally);

#endif
