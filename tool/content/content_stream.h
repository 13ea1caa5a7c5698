// Reading a page's content stream for the direction its text stands in:
// the graphics and text state followed as a viewer follows it, each glyph
// shown counted by the quarter turn its up direction points to.
#ifndef ORVANE_CONTENT_CONTENT_STREAM_H
#define ORVANE_CONTENT_CONTENT_STREAM_H

#include <cstddef>
#include <cstdint>

#include "platform/block.h"

// A matrix [a b c d e f] as PDF writes it: (x, y) goes to
// (a x + c y + e, b x + d y + f).
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};
// m then n: what the product m × n does to a point.
Matrix multiply(const Matrix& m, const Matrix& n);
// The matrix of six numbers in the order PDF writes them.
Matrix matrixOf(const double v[6]);

// The part of user space the page shows (its crop box within its media
// box); a glyph that starts outside it is no text of the page.
struct VisibleBox {
  bool present = false;  // false: every glyph counts wherever it stands
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Quarter turns of a glyph's up direction in user space, counter-clockwise
// from the x axis: QUARTER_UP is text that reads upright on an unturned page.
enum Quarter { QUARTER_RIGHT = 0, QUARTER_UP = 1, QUARTER_LEFT = 2, QUARTER_DOWN = 3 };

struct GlyphTally {
  int64_t byQuarter[4] = {0, 0, 0, 0};
  int64_t mirrored = 0;    // shown through a matrix that mirrors: upright at no quarter turn
  int64_t undirected = 0;  // shown through a matrix that flattens the glyph to nothing
  int64_t offPage = 0;     // starting outside the visible box: counted in no total
  int64_t total() const { return byQuarter[0] + byQuarter[1] + byQuarter[2] + byQuarter[3] + mirrored + undirected; }
  void add(const GlyphTally& other);
};

// One font of the resources the stream names with Tf: the name's bytes
// after "/" and the bytes each glyph's code takes.
struct FontCodeLength {
  const uint8_t* name;
  size_t nameLength;
  uint8_t codeBytes;  // 1 for simple fonts, 2 for two-byte CMaps
  // A Type3 font's /FontMatrix, which may turn or mirror its glyphs (the
  // identity for every other font: their glyph space is upright).
  Matrix glyphMatrix;
};

// A Form XObject the stream paints with Do, to be read by the caller under
// the matrix in effect there.
constexpr size_t MAX_FORM_NAME = 127;
struct FormCall {
  char name[MAX_FORM_NAME + 1];  // the name after "/", NUL-ended
  Matrix ctm;
};

// Do operators a stream may record; any beyond are not read.
constexpr size_t MAX_FORM_CALLS = 4096;

struct ContentReading {
  GlyphTally tally;
  Array<FormCall> calls;  // the first callCount are recorded
  size_t callCount = 0;
};

constexpr int32_t DIAG_CONTENT_SYNTAX = -395;     // a string, array or dictionary left open, a stray closing bracket
constexpr int32_t DIAG_CONTENT_NO_MEMORY = -396;

// Read [data, data+length) under the matrix ctm, glyph codes sized by the
// fonts given (an unknown font counts one byte a glyph), each string placed
// by where it starts (the widths of glyphs are not known); add what it shows
// to out->tally and its Do calls to out->calls. Answers 0 or a DIAG_CONTENT_
// code; what was read before a failure stays in out. Nothing is read outside
// the data, and the time is linear in its length.
int32_t readContentStream(const uint8_t* data, size_t length, const Matrix& ctm, const FontCodeLength* fonts,
                          size_t fontCount, const VisibleBox& box, ContentReading* out);

#endif
