#include "tool/content/content_stream.h"

#include <cstring>

#include "tool/pdfread/dictionary.h"
#include "tool/pdfread/scan_tokens.h"

Matrix multiply(const Matrix& m, const Matrix& n) {
  Matrix r;
  r.a = m.a * n.a + m.b * n.c;
  r.b = m.a * n.b + m.b * n.d;
  r.c = m.c * n.a + m.d * n.c;
  r.d = m.c * n.b + m.d * n.d;
  r.e = m.e * n.a + m.f * n.c + n.e;
  r.f = m.e * n.b + m.f * n.d + n.f;
  return r;
}

Matrix matrixOf(const double v[6]) {
  Matrix m;
  m.a = v[0];
  m.b = v[1];
  m.c = v[2];
  m.d = v[3];
  m.e = v[4];
  m.f = v[5];
  return m;
}

void GlyphTally::add(const GlyphTally& other) {
  for (int q = 0; q < 4; ++q) byQuarter[q] += other.byQuarter[q];
  mirrored += other.mirrored;
  undirected += other.undirected;
  offPage += other.offPage;
}

namespace {

inline bool isSpace(uint8_t b) { return scan_tokens::kClasses.bits[b] & scan_tokens::CLASS_SPACE; }
inline bool isRegular(uint8_t b) { return !scan_tokens::endsToken(b); }

enum OperandKind : uint8_t { OPERAND_NUMBER, OPERAND_NAME, OPERAND_STRING, OPERAND_ARRAY, OPERAND_OTHER };

struct Operand {
  const uint8_t* start;  // a number's or a name's first byte ("/" for a name)
  const uint8_t* end;
  int64_t bytes;  // strings and arrays: the string bytes they hold
  int64_t pairs;  // the same counted in two-byte codes, string by string
  uint8_t kind;
};

// Operands an operator of this reader takes at most (cm and Tm take six).
constexpr int MAX_OPERANDS = 8;
// Deeper q nesting than this is not saved; Q then restores nothing further.
constexpr int MAX_SAVED_STATES = 64;

struct GraphicsState {
  Matrix ctm;
  uint8_t codeBytes = 1;
  Matrix glyphMatrix;
  bool sizeNegative = false;     // a negative font size turns glyphs half a turn
  bool scaleNegative = false;    // a negative Tz mirrors them
};

struct Reader {
  const FontCodeLength* fonts;
  size_t fontCount;
  ContentReading* out;
  Operand operands[MAX_OPERANDS];
  int operandCount = 0;
  GraphicsState state;
  GraphicsState saved[MAX_SAVED_STATES];
  int64_t depth = 0;
  Matrix textMatrix;
  Matrix lineMatrix;  // the start of the current line
  double leading = 0;
  VisibleBox box;
};

void pushOperand(Reader* r, const Operand& operand) {
  if (r->operandCount == MAX_OPERANDS) {
    std::memmove(r->operands, r->operands + 1, sizeof(Operand) * (MAX_OPERANDS - 1));
    --r->operandCount;
  }
  r->operands[r->operandCount++] = operand;
}

// A literal string from just after "(": the position after its ")", or
// nullptr when it does not close; bytes gets the bytes it stands for.
const uint8_t* scanLiteral(const uint8_t* p, const uint8_t* end, int64_t* bytes) {
  int64_t nesting = 1;
  int64_t count = 0;
  while (p < end) {
    uint8_t c = *p++;
    if (c == '\\') {
      if (p == end) return nullptr;
      uint8_t e = *p++;
      if (e >= '0' && e <= '7') {
        for (int k = 0; k < 2 && p < end && *p >= '0' && *p <= '7'; ++k) ++p;
      } else if (e == '\r') {
        if (p < end && *p == '\n') ++p;
        continue;  // a line continued: no byte
      } else if (e == '\n') {
        continue;
      }
      ++count;
    } else if (c == '(') {
      ++nesting;
      ++count;
    } else if (c == ')') {
      if (--nesting == 0) {
        *bytes = count;
        return p;
      }
      ++count;
    } else {
      ++count;
    }
  }
  return nullptr;
}

// A hexadecimal string from just after "<".
const uint8_t* scanHex(const uint8_t* p, const uint8_t* end, int64_t* bytes) {
  int64_t digits = 0;
  for (; p < end; ++p) {
    if (*p == '>') {
      *bytes = (digits + 1) / 2;
      return p + 1;
    }
    if (!isSpace(*p)) ++digits;
  }
  return nullptr;
}

const uint8_t* skipComment(const uint8_t* p, const uint8_t* end) {
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return p;
}

// true, false and null (a number is told by its first byte before this is asked).
inline bool isKeywordOperand(const uint8_t* start, const uint8_t* end) {
  const size_t length = size_t(end - start);
  if (length == 4) return std::memcmp(start, "true", 4) == 0 || std::memcmp(start, "null", 4) == 0;
  return length == 5 && std::memcmp(start, "false", 5) == 0;
}

inline bool isOperandWord(const uint8_t* start, const uint8_t* end) {
  const uint8_t c = *start;
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || isKeywordOperand(start, end);
}

// An array or dictionary from its opening bracket: the position after its
// closing one, with the string bytes inside it. Brackets of either kind nest
// together; no recursion, so no depth can exhaust the stack.
const uint8_t* scanComposite(const uint8_t* p, const uint8_t* end, Operand* operand) {
  int64_t nesting = 0;
  operand->bytes = 0;
  operand->pairs = 0;
  while (p < end) {
    uint8_t c = *p;
    if (c == '[') {
      ++nesting;
      ++p;
    } else if (c == '<' && end - p >= 2 && p[1] == '<') {
      ++nesting;
      p += 2;
    } else if (c == ']' || (c == '>' && end - p >= 2 && p[1] == '>')) {
      p += c == ']' ? 1 : 2;
      if (--nesting == 0) return p;
    } else if (c == '(' || c == '<') {
      int64_t bytes = 0;
      p = c == '(' ? scanLiteral(p + 1, end, &bytes) : scanHex(p + 1, end, &bytes);
      if (!p) return nullptr;
      operand->bytes += bytes;
      operand->pairs += bytes / 2;
    } else if (c == '%') {
      p = skipComment(p, end);
    } else if (c == ')' || c == '>' || c == '{' || c == '}') {
      return nullptr;
    } else if (c == '/') {
      for (++p; p < end && isRegular(*p);) ++p;
    } else if (isRegular(c)) {
      // numbers, true, false and null: an operator here means the array was never closed
      const uint8_t* start = p;
      while (p < end && isRegular(*p)) ++p;
      if (!isOperandWord(start, p)) return nullptr;
    } else {
      ++p;
    }
  }
  return nullptr;
}

// A number as content streams write them: sign, digits, one point.
double numberValue(const Operand& operand) {
  const uint8_t* p = operand.start;
  const uint8_t* end = operand.end;
  bool negative = false;
  while (p < end && (*p == '+' || *p == '-')) negative ^= *p++ == '-';
  double value = 0;
  while (p < end && *p >= '0' && *p <= '9') value = value * 10 + (*p++ - '0');
  if (p < end && *p == '.') {
    ++p;
    double scale = 0.1;
    while (p < end && *p >= '0' && *p <= '9') {
      value += (*p++ - '0') * scale;
      scale *= 0.1;
    }
  }
  return negative ? -value : value;
}

// The last count operands are numbers: their values, in order.
bool takeNumbers(const Reader& r, int count, double* values) {
  if (r.operandCount < count) return false;
  const Operand* first = r.operands + r.operandCount - count;
  for (int k = 0; k < count; ++k) {
    if (first[k].kind != OPERAND_NUMBER) return false;
    values[k] = numberValue(first[k]);
  }
  return true;
}

bool takeMatrix(const Reader& r, Matrix* m) {
  double v[6];
  if (!takeNumbers(r, 6, v)) return false;
  *m = matrixOf(v);
  return true;
}

// Td: the next line starts tx, ty from the current one.
void moveLine(Reader* r, double tx, double ty) {
  Matrix move;
  move.e = tx;
  move.f = ty;
  r->lineMatrix = multiply(move, r->lineMatrix);
  r->textMatrix = r->lineMatrix;
}

// The glyphs a string or array operand shows, counted by the font's code length.
void showGlyphs(Reader* r, const Operand& operand) {
  int64_t glyphs = r->state.codeBytes == 2 ? operand.pairs : operand.bytes;
  if (glyphs <= 0) return;
  const Matrix placed = multiply(r->textMatrix, r->state.ctm);
  const VisibleBox& box = r->box;
  if (box.present && !(placed.e >= box.x0 && placed.e <= box.x1 && placed.f >= box.y0 && placed.f <= box.y1)) {
    r->out->tally.offPage += glyphs;
    return;
  }
  const Matrix m = multiply(r->state.glyphMatrix, placed);
  double upX = m.c;
  double upY = m.d;
  if (r->state.sizeNegative) {
    upX = -upX;
    upY = -upY;
  }
  const double det = m.a * m.d - m.b * m.c;
  GlyphTally& tally = r->out->tally;
  if (det == 0 || (upX == 0 && upY == 0)) {
    tally.undirected += glyphs;
    return;
  }
  if ((det < 0) != r->state.scaleNegative) {
    tally.mirrored += glyphs;
    return;
  }
  const double ax = upX < 0 ? -upX : upX;
  const double ay = upY < 0 ? -upY : upY;
  int quarter = ay >= ax ? (upY > 0 ? QUARTER_UP : QUARTER_DOWN) : (upX > 0 ? QUARTER_RIGHT : QUARTER_LEFT);
  tally.byQuarter[quarter] += glyphs;
}

const Operand* lastOperand(const Reader& r, uint8_t kind) {
  if (r.operandCount == 0 || r.operands[r.operandCount - 1].kind != kind) return nullptr;
  return &r.operands[r.operandCount - 1];
}

bool nameEquals(const Operand& name, const uint8_t* text, size_t length) {
  // a font's key and the content's name read alike once their escapes are decoded
  return namesReadAlike(name.start + 1, size_t(name.end - name.start - 1), text, length);
}

void selectFont(Reader* r) {
  double size;
  if (!takeNumbers(*r, 1, &size) || r->operandCount < 2) return;
  const Operand& name = r->operands[r->operandCount - 2];
  if (name.kind != OPERAND_NAME) return;
  r->state.sizeNegative = size < 0;
  r->state.codeBytes = 1;
  r->state.glyphMatrix = Matrix();
  for (size_t k = 0; k < r->fontCount; ++k) {
    if (nameEquals(name, r->fonts[k].name, r->fonts[k].nameLength)) {
      r->state.codeBytes = r->fonts[k].codeBytes;
      r->state.glyphMatrix = r->fonts[k].glyphMatrix;
      break;
    }
  }
}

int32_t recordFormCall(Reader* r) {
  const Operand* name = lastOperand(*r, OPERAND_NAME);
  if (!name) return 0;
  size_t length = size_t(name->end - name->start - 1);
  ContentReading* out = r->out;
  if (length > MAX_FORM_NAME || out->callCount >= MAX_FORM_CALLS) return 0;
  if (out->callCount == out->calls.count()) {
    bool ok = out->calls.empty() ? out->calls.allocate(16) : out->calls.grow(out->calls.count());
    if (!ok) return DIAG_CONTENT_NO_MEMORY;
  }
  FormCall& call = out->calls[out->callCount++];
  std::memcpy(call.name, name->start + 1, length);
  call.name[length] = 0;
  call.ctm = r->state.ctm;
  return 0;
}

bool isTokenEnd(const uint8_t* p, const uint8_t* end) { return p == end || !isRegular(*p); }

// An inline image from just after "BI": its entries, "ID", one blank and the
// data up to the "EI" that stands alone. A length entry (/L or /Length) is
// trusted where "EI" stands after it; otherwise the first lone "EI" ends it.
const uint8_t* skipInlineImage(const uint8_t* p, const uint8_t* end) {
  int64_t declared = -1;
  bool lengthKeyLast = false;
  for (;;) {
    while (p < end && isSpace(*p)) ++p;
    if (p >= end) return nullptr;
    uint8_t c = *p;
    if (c == '%') {
      p = skipComment(p, end);
    } else if (c == '(' || c == '<' || c == '[') {
      Operand ignored;
      int64_t bytes;
      if (c == '(') p = scanLiteral(p + 1, end, &bytes);
      else if (c == '<' && !(end - p >= 2 && p[1] == '<')) p = scanHex(p + 1, end, &bytes);
      else p = scanComposite(p, end, &ignored);
      if (!p) return nullptr;
      lengthKeyLast = false;
    } else if (c == '/') {
      const uint8_t* q = p + 1;
      while (q < end && isRegular(*q)) ++q;
      lengthKeyLast = (q - p == 2 && p[1] == 'L') || (q - p == 7 && std::memcmp(p, "/Length", 7) == 0);
      p = q;
    } else if (!isRegular(c)) {
      ++p;
      lengthKeyLast = false;
    } else {
      const uint8_t* q = p;
      while (q < end && isRegular(*q)) ++q;
      if (q - p == 2 && p[0] == 'I' && p[1] == 'D') {
        p = q;
        break;
      }
      if (lengthKeyLast && *p >= '0' && *p <= '9') {
        Operand number{p, q, 0, 0, OPERAND_NUMBER};
        double v = numberValue(number);
        declared = v >= 0 && v < double(end - p) ? int64_t(v) : -1;
      }
      lengthKeyLast = false;
      p = q;
    }
  }
  if (p < end) ++p;  // the one blank after "ID"
  auto loneEi = [end](const uint8_t* at) {
    return end - at >= 2 && at[0] == 'E' && at[1] == 'I' && isTokenEnd(at + 2, end);
  };
  if (declared >= 0 && declared <= end - p) {
    const uint8_t* q = p + declared;
    while (q < end && isSpace(*q)) ++q;
    if (loneEi(q)) return q + 2;
  }
  for (const uint8_t* q = p; q < end;) {
    const void* hit = std::memchr(q, 'E', size_t(end - q));
    if (!hit) return nullptr;
    q = static_cast<const uint8_t*>(hit);
    if ((q == p || isSpace(q[-1])) && loneEi(q)) return q + 2;
    ++q;
  }
  return nullptr;
}

// An operator [start, start+length): changes the state or counts glyphs.
int32_t runOperator(Reader* r, const uint8_t* op, size_t length) {
  const uint8_t c0 = op[0];
  const uint8_t c1 = length > 1 ? op[1] : 0;
  if (length == 1) {
    switch (c0) {
      case 'q':
        if (r->depth < MAX_SAVED_STATES) r->saved[r->depth] = r->state;
        ++r->depth;
        return 0;
      case 'Q':
        if (r->depth > 0) {
          --r->depth;
          if (r->depth < MAX_SAVED_STATES) r->state = r->saved[r->depth];
        }
        return 0;
      case '\'':
      case '"':
        moveLine(r, 0, -r->leading);  // each begins a new line
        if (const Operand* s = lastOperand(*r, OPERAND_STRING)) showGlyphs(r, *s);
        return 0;
      default:
        return 0;
    }
  }
  if (length != 2) return 0;
  if (c0 == 'T') {
    switch (c1) {
      case 'j':
        if (const Operand* s = lastOperand(*r, OPERAND_STRING)) showGlyphs(r, *s);
        return 0;
      case 'J':
        if (const Operand* a = lastOperand(*r, OPERAND_ARRAY)) showGlyphs(r, *a);
        return 0;
      case 'm': {
        Matrix m;
        if (takeMatrix(*r, &m)) r->textMatrix = r->lineMatrix = m;
        return 0;
      }
      case 'd':
      case 'D': {
        double v[2];
        if (!takeNumbers(*r, 2, v)) return 0;
        if (c1 == 'D') r->leading = -v[1];
        moveLine(r, v[0], v[1]);
        return 0;
      }
      case '*':
        moveLine(r, 0, -r->leading);
        return 0;
      case 'L': {
        double leading;
        if (takeNumbers(*r, 1, &leading)) r->leading = leading;
        return 0;
      }
      case 'f':
        selectFont(r);
        return 0;
      case 'z': {
        double scale;
        if (takeNumbers(*r, 1, &scale)) r->state.scaleNegative = scale < 0;
        return 0;
      }
      default:
        // Ts, Tc, Tw and the like: none turns or moves a glyph's start
        return 0;
    }
  }
  if (c0 == 'c' && c1 == 'm') {
    Matrix m;
    if (takeMatrix(*r, &m)) r->state.ctm = multiply(m, r->state.ctm);
    return 0;
  }
  if (c0 == 'B' && c1 == 'T') {
    r->textMatrix = r->lineMatrix = Matrix();
    return 0;
  }
  if (c0 == 'D' && c1 == 'o') return recordFormCall(r);
  return 0;
}

}  // namespace

int32_t readContentStream(const uint8_t* data, size_t length, const Matrix& ctm, const FontCodeLength* fonts,
                          size_t fontCount, const VisibleBox& box, ContentReading* out) {
  Reader reader;
  Reader* r = &reader;
  r->fonts = fonts;
  r->fontCount = fontCount;
  r->out = out;
  r->state.ctm = ctm;
  r->box = box;
  const uint8_t* p = data;
  const uint8_t* end = data + length;
  while (p < end) {
    uint8_t c = *p;
    if (isSpace(c)) {
      ++p;
      continue;
    }
    if (isRegular(c)) {
      const uint8_t* start = p;
      while (p < end && isRegular(*p)) ++p;
      if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
        pushOperand(r, Operand{start, p, 0, 0, OPERAND_NUMBER});
        continue;
      }
      size_t tokenLength = size_t(p - start);
      if (isKeywordOperand(start, p)) {
        pushOperand(r, Operand{start, p, 0, 0, OPERAND_OTHER});
        continue;
      }
      if (tokenLength == 2 && start[0] == 'B' && start[1] == 'I') {
        p = skipInlineImage(p, end);
        if (!p) return DIAG_CONTENT_SYNTAX;
      } else {
        int32_t status = runOperator(r, start, tokenLength);
        if (status != 0) return status;
      }
      r->operandCount = 0;
      continue;
    }
    switch (c) {
      case '/': {
        const uint8_t* start = p++;
        while (p < end && isRegular(*p)) ++p;
        pushOperand(r, Operand{start, p, 0, 0, OPERAND_NAME});
        break;
      }
      case '(': {
        Operand s{p, nullptr, 0, 0, OPERAND_STRING};
        p = scanLiteral(p + 1, end, &s.bytes);
        if (!p) return DIAG_CONTENT_SYNTAX;
        s.end = p;
        s.pairs = s.bytes / 2;
        pushOperand(r, s);
        break;
      }
      case '<':
        if (end - p >= 2 && p[1] == '<') {
          Operand d{p, nullptr, 0, 0, OPERAND_OTHER};
          p = scanComposite(p, end, &d);
          if (!p) return DIAG_CONTENT_SYNTAX;
          d.end = p;
          d.kind = OPERAND_OTHER;
          pushOperand(r, d);
        } else {
          Operand s{p, nullptr, 0, 0, OPERAND_STRING};
          p = scanHex(p + 1, end, &s.bytes);
          if (!p) return DIAG_CONTENT_SYNTAX;
          s.end = p;
          s.pairs = s.bytes / 2;
          pushOperand(r, s);
        }
        break;
      case '[': {
        Operand a{p, nullptr, 0, 0, OPERAND_ARRAY};
        p = scanComposite(p, end, &a);
        if (!p) return DIAG_CONTENT_SYNTAX;
        a.end = p;
        a.kind = OPERAND_ARRAY;
        pushOperand(r, a);
        break;
      }
      case '%':
        p = skipComment(p, end);
        break;
      default:
        // a stray ")", ">", "]", "{" or "}": viewers pass over it
        ++p;
        r->operandCount = 0;
        break;
    }
  }
  return 0;
}
