#include "tool/content/page_text.h"

#include <cstring>

#include "platform/platform.h"
#include "tool/crypt/security_handler.h"
#include "tool/pdfread/dictionary.h"
#include "tool/pdfread/object_lookup.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/scan_tokens.h"
#include "tool/pdfread/stream_filters.h"
#include "tool/pdfread/stream_object.h"

namespace {

// The entries of a dictionary: from just after "<<" to its ">>".
struct Dict {
  const uint8_t* from = nullptr;
  const uint8_t* to = nullptr;
  bool present() const { return from != nullptr; }
};

struct PageReader {
  const SourceImage& image;
  const XrefTable& table;
  size_t bytesLeft;
  GlyphTally tally;
  VisibleBox box;
  int64_t formsLeft = MAX_FORMS_PER_PAGE;
  bool broken = false;
};

// A value as it stands, or the body of the object a reference names; end
// becomes the end of the buffer that holds it. nullptr when it can't be reached.
const uint8_t* resolve(const PageReader& r, const uint8_t* value, const uint8_t** end) {
  if (!value) return nullptr;
  int64_t number, generation;
  if (!readReferenceValue(value, *end, &number, &generation)) return value;
  const uint8_t* bufferEnd = nullptr;
  const uint8_t* body = locateObjectBody(r.image, r.table, number, &bufferEnd);
  if (!body) return nullptr;
  *end = bufferEnd;
  return body;
}

// The dictionary at a value, through a reference.
Dict dictionaryAt(const PageReader& r, const uint8_t* value, const uint8_t* end) {
  Dict dict;
  value = resolve(r, value, &end);
  if (!value || end - value < 2 || value[0] != '<' || value[1] != '<') return dict;
  const uint8_t* after = skipValue(value, end);
  if (!after) return dict;
  dict.from = value + 2;
  dict.to = after - 2;
  return dict;
}

Dict entryDictionary(const PageReader& r, const Dict& dict, const char* key) {
  if (!dict.present()) return Dict();
  return dictionaryAt(r, dictionaryValue(dict.from, dict.to, key), dict.to);
}

inline bool isRegularByte(uint8_t b) { return !scan_tokens::endsToken(b); }

// Each key of a dictionary in turn: its name (after "/") and its value.
// Answers false at the end or at anything that does not read.
bool nextEntry(const uint8_t** cursor, const uint8_t* to, const uint8_t** name, size_t* nameLength,
               const uint8_t** value) {
  const uint8_t* p = nextSignificant(*cursor, to);
  if (p >= to || *p != '/') return false;
  const uint8_t* nameEnd = p + 1;
  while (nameEnd < to && isRegularByte(*nameEnd)) ++nameEnd;
  *name = p + 1;
  *nameLength = size_t(nameEnd - p - 1);
  *value = nextSignificant(nameEnd, to);
  if (*value >= to) return false;
  const uint8_t* after = skipValue(*value, to);
  if (!after) return false;
  int64_t number, generation;
  if (readReferenceValue(*value, to, &number, &generation)) {
    for (int k = 0; k < 2; ++k) {  // the generation and "R"
      after = nextSignificant(after, to);
      while (after < to && isRegularByte(*after)) ++after;
    }
  }
  *cursor = after;
  return true;
}

bool readMatrix(const uint8_t* value, const uint8_t* end, Matrix* m);

// Two-byte codes are what composite fonts (Type0: Identity-H and -V and the
// CJK CMaps) nearly always use; simple fonts take one byte a glyph. A Type3
// font's glyphs stand in the space its /FontMatrix makes.
FontCodeLength fontCodes(const PageReader& r, const uint8_t* name, size_t nameLength, const uint8_t* value,
                         const uint8_t* end) {
  FontCodeLength codes{name, nameLength, 1, Matrix()};
  Dict font = dictionaryAt(r, value, end);
  if (!font.present()) return codes;
  const uint8_t* subtype = dictionaryValue(font.from, font.to, "/Subtype");
  if (valueIsName(subtype, font.to, "/Type0")) codes.codeBytes = 2;
  if (valueIsName(subtype, font.to, "/Type3") &&
      !readMatrix(dictionaryValue(font.from, font.to, "/FontMatrix"), font.to, &codes.glyphMatrix))
    codes.glyphMatrix = Matrix();
  return codes;
}

// Fonts a resource dictionary names, at most MAX_RESOURCE_FONTS of them.
constexpr size_t MAX_RESOURCE_FONTS = 1024;
bool collectFonts(PageReader& r, const Dict& resources, Array<FontCodeLength>* fonts, size_t* count) {
  *count = 0;
  Dict fontDict = entryDictionary(r, resources, "/Font");
  if (!fontDict.present()) return true;
  const uint8_t* cursor = fontDict.from;
  const uint8_t *name, *value;
  size_t nameLength;
  while (*count < MAX_RESOURCE_FONTS && r.bytesLeft >= LOOKUP_COST_BYTES &&
         nextEntry(&cursor, fontDict.to, &name, &nameLength, &value)) {
    r.bytesLeft -= LOOKUP_COST_BYTES;
    if (*count == fonts->count() && !(fonts->empty() ? fonts->allocate(16) : fonts->grow(fonts->count())))
      return false;
    (*fonts)[(*count)++] = fontCodes(r, name, nameLength, value, fontDict.to);
  }
  return true;
}

// The reference at value: its number and generation.
bool referenceAt(const uint8_t* value, const uint8_t* end, int64_t* number, uint32_t* generation) {
  int64_t g;
  if (!value || !readReferenceValue(value, end, number, &g) || g > UINT32_MAX) return false;
  *generation = uint32_t(g);
  return true;
}

// The bytes of content stream number, generation, whose body (its "<<")
// stands at body: deciphered when the file's streams are encrypted, decoded
// into decoded, or in place when neither (*data, *length).
bool streamBytes(PageReader& r, int64_t number, uint32_t generation, const uint8_t* body, const uint8_t* end,
                 DecodedData* decoded, const uint8_t** data, size_t* length, StreamObject* stream) {
  if (end - body < 2 || body[0] != '<' || body[1] != '<') return false;
  const uint8_t* afterDict = skipValue(body, end);
  if (!afterDict) return false;
  const uint8_t* lengthValue = dictionaryValue(body + 2, afterDict - 2, "/Length");
  int64_t declared = -1;
  const uint8_t* lengthEnd = afterDict - 2;
  const uint8_t* resolvedLength = resolve(r, lengthValue, &lengthEnd);
  if (resolvedLength && !readIntegerValue(resolvedLength, lengthEnd, &declared)) declared = -1;
  if (openStreamObject(body, end, declared, stream) != 0) return false;

  const uint8_t* filterEnd = stream->dictTo;
  const uint8_t* parmsEnd = stream->dictTo;
  const uint8_t* filter = resolve(r, dictionaryValue(stream->dictFrom, stream->dictTo, "/Filter"), &filterEnd);
  const uint8_t* parms = resolve(r, dictionaryValue(stream->dictFrom, stream->dictTo, "/DecodeParms"), &parmsEnd);
  // both values read within one bound: indirect ones of different buffers are not followed
  if (filter && parms && filterEnd != parmsEnd) return false;
  FilterChain chain;
  if (readFilterChain(filter, parms, filter ? filterEnd : parmsEnd, &chain) != 0) return false;
  const uint8_t* raw = stream->data;
  size_t rawLength = size_t(stream->dataEnd - stream->data);
  ByteBuffer plain;
  const SecurityHandler* security = r.table.objectStreams.security;
  if (security && streamsEncrypted(*security)) {
    if (rawLength > r.bytesLeft ||
        !decryptObjectData(*security, true, number, generation, raw, rawLength, &plain))
      return false;  // without the key, too large, or no memory: no text
    raw = plain.data();
    rawLength = plain.used();
  }
  if (chain.count == 0) {
    if (rawLength > r.bytesLeft) return false;
    if (!plain.used()) {
      *data = raw;
    } else if (!plain.takeExact(&decoded->block)) {
      return false;
    } else {
      decoded->length = rawLength;
      *data = decoded->begin();
    }
    *length = rawLength;
  } else {
    if (decodeFilterChain(chain, raw, rawLength, r.bytesLeft, decoded) != 0) return false;
    *data = decoded->begin();
    *length = decoded->length;
  }
  r.bytesLeft -= *length;
  return true;
}

void readForms(PageReader& r, const Dict& resources, const ContentReading& reading, int depth);

// Read content bytes under ctm with the fonts of resources, then the forms they paint.
void readContent(PageReader& r, const Dict& resources, const uint8_t* data, size_t length, const Matrix& ctm,
                 int depth) {
  Array<FontCodeLength> fonts;
  size_t fontCount = 0;
  ContentReading reading;
  if (!collectFonts(r, resources, &fonts, &fontCount) ||
      readContentStream(data, length, ctm, fonts.data(), fontCount, r.box, &reading) != 0) {
    r.broken = true;
    return;
  }
  r.tally.add(reading.tally);
  readForms(r, resources, reading, depth);
}

// The first count numbers of a direct array.
bool readNumbers(const uint8_t* value, const uint8_t* end, double* v, int count) {
  if (!value || value >= end || *value != '[') return false;
  const uint8_t* p = value + 1;
  for (int k = 0; k < count; ++k) {
    p = nextSignificant(p, end);
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    if (p >= end || !((*p >= '0' && *p <= '9') || *p == '.')) return false;
    double x = 0;
    while (p < end && *p >= '0' && *p <= '9') x = x * 10 + (*p++ - '0');
    if (p < end && *p == '.') {
      double scale = 0.1;
      for (++p; p < end && *p >= '0' && *p <= '9'; ++p, scale *= 0.1) x += (*p - '0') * scale;
    }
    v[k] = negative ? -x : x;
    if (p < end && isRegularByte(*p)) return false;
  }
  return true;
}

// A form's /Matrix or a Type3 font's /FontMatrix: "[a b c d e f]".
bool readMatrix(const uint8_t* value, const uint8_t* end, Matrix* m) {
  double v[6];
  if (!readNumbers(value, end, v, 6)) return false;
  *m = matrixOf(v);
  return true;
}

bool readBox(const PageReader& r, const uint8_t* value, const uint8_t* end, VisibleBox* box) {
  double v[4];
  value = resolve(r, value, &end);
  if (!readNumbers(value, end, v, 4)) return false;
  box->present = true;
  box->x0 = v[0] < v[2] ? v[0] : v[2];
  box->x1 = v[0] < v[2] ? v[2] : v[0];
  box->y0 = v[1] < v[3] ? v[1] : v[3];
  box->y1 = v[1] < v[3] ? v[3] : v[1];
  return true;
}

void readForm(PageReader& r, const Dict& resources, const FormCall& call, int depth) {
  if (depth > MAX_FORM_DEPTH || r.formsLeft <= 0 || r.bytesLeft < LOOKUP_COST_BYTES) return;
  --r.formsLeft;
  r.bytesLeft -= LOOKUP_COST_BYTES;
  Dict xobjects = entryDictionary(r, resources, "/XObject");
  if (!xobjects.present()) return;
  char key[MAX_FORM_NAME + 2];
  key[0] = '/';
  // the content's name is looked up as its decoded value, as the keys are
  if (!decodeName(reinterpret_cast<const uint8_t*>(call.name), std::strlen(call.name), key + 1, sizeof key - 1)) return;
  const uint8_t* end = xobjects.to;
  const uint8_t* value = dictionaryValue(xobjects.from, xobjects.to, key);
  int64_t number;
  uint32_t generation;
  if (!referenceAt(value, end, &number, &generation)) return;  // a stream is never direct
  const uint8_t* body = resolve(r, value, &end);
  if (!body) return;
  if (end - body < 2 || body[0] != '<' || body[1] != '<') return;
  const uint8_t* afterDict = skipValue(body, end);
  if (!afterDict || !valueIsName(dictionaryValue(body + 2, afterDict - 2, "/Subtype"), afterDict - 2, "/Form"))
    return;  // images and anything else show no text
  DecodedData decoded;
  const uint8_t* data;
  size_t length;
  StreamObject stream;
  if (!streamBytes(r, number, generation, body, end, &decoded, &data, &length, &stream)) return;  // no text
  Matrix matrix;
  if (!readMatrix(dictionaryValue(stream.dictFrom, stream.dictTo, "/Matrix"), stream.dictTo, &matrix))
    matrix = Matrix();
  Dict formResources = entryDictionary(r, Dict{stream.dictFrom, stream.dictTo}, "/Resources");
  readContent(r, formResources.present() ? formResources : resources, data, length, multiply(matrix, call.ctm),
              depth);
}

void readForms(PageReader& r, const Dict& resources, const ContentReading& reading, int depth) {
  for (size_t k = 0; k < reading.callCount && !r.broken; ++k) readForm(r, resources, reading.calls[k], depth + 1);
}

struct InheritedKey {
  InheritSlot slot;
  uint32_t flag;
  const char* key;
};
constexpr InheritedKey INHERITED_KEYS[3] = {{FROM_RESOURCES, INHERIT_RESOURCES, "/Resources"},
                                            {FROM_MEDIABOX, INHERIT_MEDIABOX, "/MediaBox"},
                                            {FROM_CROPBOX, INHERIT_CROPBOX, "/CropBox"}};

// What the page's ancestor gives it for one of the keys.
InheritedValue inheritedValue(const PageReader& r, const PageLine& line, const InheritedKey& key,
                              FileTextReading* file) {
  if (!(line.flags & key.flag)) return InheritedValue();
  InheritedValue& cached = file->inherited[key.slot];
  const int64_t owner = line.from[key.slot];
  if (owner != cached.owner) {
    cached = InheritedValue();
    cached.owner = owner;
    const uint8_t* end = nullptr;
    const uint8_t* body = locateObjectBody(r.image, r.table, owner, &end);
    // the key is sought from the "<<" on without finding the dictionary's
    // end first: the search stops at its ">>"
    if (body && end - body >= 2 && body[0] == '<' && body[1] == '<') {
      cached.value = dictionaryValue(body + 2, end, key.key);
      cached.end = end;
    }
  }
  return cached;
}

// The page's own value of the key, else the one it inherits; end gets the bound.
const uint8_t* pageValue(const PageReader& r, const Dict& page, const PageLine& line, const InheritedKey& key,
                         FileTextReading* file, const uint8_t** end) {
  if (const uint8_t* own = dictionaryValue(page.from, page.to, key.key)) {
    *end = page.to;
    return own;
  }
  InheritedValue value = inheritedValue(r, line, key, file);
  *end = value.end;
  return value.value;
}

// The four numbers of a box array, through a reference, in order x0 < x1, y0 < y1.
bool readBox(const PageReader& r, const uint8_t* value, const uint8_t* end, VisibleBox* box);

VisibleBox visibleBox(const PageReader& r, const Dict& page, const PageLine& line, FileTextReading* file) {
  VisibleBox media, crop;
  const uint8_t* mediaEnd = nullptr;
  const uint8_t* mediaValue = pageValue(r, page, line, INHERITED_KEYS[FROM_MEDIABOX], file, &mediaEnd);
  if (!readBox(r, mediaValue, mediaEnd, &media)) return media;
  const uint8_t* cropEnd = nullptr;
  const uint8_t* cropValue = pageValue(r, page, line, INHERITED_KEYS[FROM_CROPBOX], file, &cropEnd);
  if (!readBox(r, cropValue, cropEnd, &crop)) return media;
  VisibleBox shown = media;
  shown.x0 = crop.x0 > media.x0 ? crop.x0 : media.x0;
  shown.y0 = crop.y0 > media.y0 ? crop.y0 : media.y0;
  shown.x1 = crop.x1 < media.x1 ? crop.x1 : media.x1;
  shown.y1 = crop.y1 < media.y1 ? crop.y1 : media.y1;
  if (shown.x0 < shown.x1 && shown.y0 < shown.y1) return shown;
  // a crop box that meets the media box nowhere: viewers differ on what the
  // page shows, so none of its text is taken to say which way is up
  shown.x0 = 1;
  shown.x1 = 0;
  return shown;
}

void readPage(PageReader& r, const PageLine& line, FileTextReading* file) {
  const uint8_t* end = nullptr;
  const uint8_t* body = locateObjectBody(r.image, r.table, line.objectNumber, &end);
  Dict page = body ? dictionaryAt(r, body, end) : Dict();
  if (!page.present()) {
    r.broken = true;
    return;
  }
  const uint8_t* resourcesEnd = nullptr;
  const uint8_t* resourcesValue = pageValue(r, page, line, INHERITED_KEYS[FROM_RESOURCES], file, &resourcesEnd);
  Dict resources = resourcesValue ? dictionaryAt(r, resourcesValue, resourcesEnd) : Dict();
  r.box = visibleBox(r, page, line, file);
  const uint8_t* contents = dictionaryValue(page.from, page.to, "/Contents");
  if (!contents) return;
  const uint8_t* contentsEnd = page.to;
  int64_t contentsNumber = 0;
  uint32_t contentsGeneration = 0;
  const bool indirect = referenceAt(contents, contentsEnd, &contentsNumber, &contentsGeneration);
  const uint8_t* resolved = resolve(r, contents, &contentsEnd);
  if (!resolved) return;
  if (*resolved != '[') {
    // one stream, read in place when it has no filter
    DecodedData decoded;
    const uint8_t* data;
    size_t length;
    StreamObject stream;
    if (indirect &&
        streamBytes(r, contentsNumber, contentsGeneration, resolved, contentsEnd, &decoded, &data, &length, &stream))
      readContent(r, resources, data, length, Matrix(), 0);
    return;
  }
  // an array: its streams are one sequence of operators, cut anywhere between tokens
  ByteBuffer joined;
  const uint8_t* p = resolved + 1;
  const uint8_t* arrayEnd = contentsEnd;
  for (;;) {
    p = nextSignificant(p, arrayEnd);
    if (p >= arrayEnd || *p == ']') break;
    int64_t number;
    uint32_t generation;
    if (!referenceAt(p, arrayEnd, &number, &generation)) break;
    for (int k = 0; k < 3; ++k) {
      p = nextSignificant(p, arrayEnd);
      while (p < arrayEnd && isRegularByte(*p)) ++p;
    }
    const uint8_t* streamEnd = nullptr;
    const uint8_t* streamBody = locateObjectBody(r.image, r.table, number, &streamEnd);
    DecodedData decoded;
    const uint8_t* data;
    size_t length;
    StreamObject stream;
    if (!streamBody || !streamBytes(r, number, generation, streamBody, streamEnd, &decoded, &data, &length, &stream))
      continue;
    if (!joined.append(data, length) || !joined.appendByte('\n')) {
      r.broken = true;
      return;
    }
  }
  readContent(r, resources, joined.data(), joined.used(), Matrix(), 0);
}

}  // namespace

PageText judgeTally(const GlyphTally& tally) {
  PageText text;
  text.glyphs = tally.total();
  int best = QUARTER_UP;
  for (int q = 0; q < 4; ++q)
    if (tally.byQuarter[q] > tally.byQuarter[best]) best = q;
  text.upQuarter = uint8_t(best);
  text.agreeing = tally.byQuarter[best];
  if (text.glyphs == 0) text.verdict = TEXT_NONE;
  else if (text.glyphs < MIN_UPRIGHT_GLYPHS) text.verdict = TEXT_TOO_LITTLE;
  else if (text.agreeing * 100 < text.glyphs * MIN_AGREEING_PERCENT) text.verdict = TEXT_MIXED;
  else text.verdict = TEXT_CLEAR;
  return text;
}

void startTextReading(const SourceImage& image, FileTextReading* reading) {
  *reading = FileTextReading();
  const size_t perByte = image.size() < SIZE_MAX / FILE_CONTENT_PER_SOURCE_BYTE ? image.size() * FILE_CONTENT_PER_SOURCE_BYTE : SIZE_MAX;
  reading->bytesLeft = perByte > SIZE_MAX - FILE_CONTENT_BASE_BYTES ? SIZE_MAX : FILE_CONTENT_BASE_BYTES + perByte;
}

PageText readPageText(const SourceImage& image, const XrefTable& table, const PageLine& page,
                      FileTextReading* file) {
  const int32_t status = lastStatus;
  const size_t budget = file->bytesLeft < MAX_PAGE_CONTENT_BYTES ? file->bytesLeft : MAX_PAGE_CONTENT_BYTES;
  PageReader r{image, table, budget, GlyphTally(), VisibleBox(), MAX_FORMS_PER_PAGE, false};
  readPage(r, page, file);
  file->bytesLeft -= budget - r.bytesLeft;
  lastStatus = status;
  if (r.broken) return PageText();
  return judgeTally(r.tally);
}

namespace {

// Lookups only read the table once every object stream that it names has
// been decoded (or failed) into its cache; threads may then share it.
bool objectStreamsSettled(const SourceImage& image, const XrefTable& table) {
  const ObjectStreamCache& cache = table.objectStreams;
  for (size_t n = 0; n < table.entries.count(); ++n) {
    const XrefEntry& entry = table.entries[n];
    if (entry.kind != XREF_COMPRESSED) continue;
    const size_t stream = size_t(entry.offset);
    if (stream < cache.recordOfStream.count() && cache.recordOfStream[stream] > 0) continue;
    const uint8_t* end = nullptr;
    locateObjectBody(image, table, int64_t(n), &end);
    if (stream >= cache.recordOfStream.count() || cache.recordOfStream[stream] <= 0) return false;
  }
  return true;
}

// The entries ancestors give each page, found before the threads start:
// each ancestor's dictionary (whose /Kids may be long) is read once.
struct InheritedResources {
  InheritedValue values[3];
};

bool findInheritedResources(const SourceImage& image, const XrefTable& table, const PageList& pages,
                            Array<InheritedResources>* out) {
  const size_t count = pages.pages.count();
  if (!out->allocate(count == 0 ? 1 : count)) return false;
  FileTextReading reading;
  PageReader r{image, table, 0, GlyphTally(), VisibleBox(), 0, false};
  for (size_t k = 0; k < count; ++k) {
    for (const InheritedKey& key : INHERITED_KEYS)
      (*out)[k].values[key.slot] = inheritedValue(r, pages.pages[k], key, &reading);
  }
  return true;
}

struct DocumentJob {
  const SourceImage* image;
  const XrefTable* table;
  const PageList* pages;
  const InheritedResources* inherited;
  PageText* out;
  size_t runBudget;
};

void readRun(void* context, size_t run) {
  const DocumentJob& job = *static_cast<const DocumentJob*>(context);
  FileTextReading reading;
  startTextReading(*job.image, &reading);
  reading.bytesLeft = job.runBudget;
  const size_t first = run * TEXT_RUN_PAGES;
  const size_t count = job.pages->pages.count();
  for (size_t k = first; k < count && k < first + TEXT_RUN_PAGES; ++k) {
    const PageLine& line = job.pages->pages[k];
    for (const InheritedKey& key : INHERITED_KEYS)
      if (line.flags & key.flag) reading.inherited[key.slot] = job.inherited[k].values[key.slot];
    job.out[k] = readPageText(*job.image, *job.table, line, &reading);
  }
}

}  // namespace

bool readDocumentText(const SourceImage& image, const XrefTable& table, const PageList& pages, Array<PageText>* out) {
  const size_t count = pages.pages.count();
  if (!out->allocate(count == 0 ? 1 : count)) return false;
  const int32_t status = lastStatus;
  const bool shared = objectStreamsSettled(image, table);
  Array<InheritedResources> inherited;
  const bool found = findInheritedResources(image, table, pages, &inherited);
  lastStatus = status;
  if (!found) return false;
  FileTextReading whole;
  startTextReading(image, &whole);
  const size_t runs = (count + TEXT_RUN_PAGES - 1) / TEXT_RUN_PAGES;
  DocumentJob job{&image, &table, &pages, inherited.data(), out->data(), runs ? whole.bytesLeft / runs : 0};
  platform::runParallel(runs, shared ? TEXT_THREADS : 1, readRun, &job);
  return true;
}
