/*
 * Turns a stream's stored bytes into decoded data by running them through the filters its
 * dictionary names. readFilterChain parses the two dictionary values into ordered steps, and
 * decodeFilterChain feeds each step's output to the next, using two buffers in turn. runStep picks
 * the decoder: Flate goes to inflateData, while the others write through a Sink that grows the
 * output and enforces the size limit. A status of 0 means success, and the first other status ends
 * the work and is handed up unchanged.
 */
#include "tool/pdfread/stream_filters.h"

#include <cstring>

namespace {

struct FilterName {
  const char* full;
  const char* abbreviation;  // as inline images and some writers spell it
  StreamFilterKind kind;
};
constexpr FilterName FILTER_NAMES[] = {{"/FlateDecode", "/Fl", FILTER_FLATE},
                                       {"/LZWDecode", "/LZW", FILTER_LZW},
                                       {"/ASCII85Decode", "/A85", FILTER_ASCII85},
                                       {"/ASCIIHexDecode", "/AHx", FILTER_ASCII_HEX},
                                       {"/RunLengthDecode", "/RL", FILTER_RUN_LENGTH}};

// Something other than a name counts as a malformed chain, while a name outside the table counts
// as an unsupported filter. kind is written only on a match.
int32_t filterKind(const uint8_t* value, const uint8_t* end, uint8_t* kind) {
  if (value >= end || *value != '/') return DIAG_FILTER_CHAIN;
  for (const FilterName& name : FILTER_NAMES) {
    if (valueIsName(value, end, name.full) || valueIsName(value, end, name.abbreviation)) {
      *kind = name.kind;
      return 0;
    }
  }
  return DIAG_FILTER_UNSUPPORTED;
}

bool isNull(const uint8_t* value, const uint8_t* end) { return valueIsName(value, end, "null"); }

// The entries of one /DecodeParms dictionary at value ("<<"), or null.
int32_t readStepParms(const uint8_t* value, const uint8_t* end, FilterStep* step) {
  // A null entry leaves the step with the defaults its struct sets.
  if (isNull(value, end)) return 0;
  if (end - value < 2 || value[0] != '<' || value[1] != '<') return DIAG_FILTER_CHAIN;
  const uint8_t* after = skipValue(value, end);
  if (!after) return DIAG_FILTER_CHAIN;
  // skipValue stops just past ">>", so taking two bytes off each end leaves only the entries for
  // the lookups below.
  const uint8_t* from = value + 2;
  const uint8_t* to = after - 2;
  struct Field {
    const char* key;
    int64_t* slot;
  } fields[] = {{"/Predictor", &step->predictor.predictor},
                {"/Colors", &step->predictor.colors},
                {"/BitsPerComponent", &step->predictor.bitsPerComponent},
                {"/Columns", &step->predictor.columns},
                {"/EarlyChange", &step->earlyChange}};
  // An absent key keeps the default already in its slot; a key that is present but is no integer
  // fails the whole chain.
  for (const Field& field : fields) {
    const uint8_t* v = dictionaryValue(from, to, field.key);
    if (v && !readIntegerValue(v, to, field.slot)) return DIAG_FILTER_CHAIN;
  }
  return 0;
}

// Output that grows by doubling up to the limit; a byte beyond it fails.
struct Sink {
  DecodedData* out;
  size_t limit;
  int32_t failure = 0;

  // Makes space for more bytes without advancing length, which the caller does after writing. The
  // limit is compared by subtraction because a sum could wrap; this relies on length never
  // exceeding limit.
  bool room(size_t more) {
    if (more > limit - out->length) {
      failure = DIAG_FLATE_TOO_LARGE;
      return false;
    }
    size_t need = out->length + more;
    if (need <= out->block.size()) return true;
    size_t size = out->block.size();
    // With a size of 4096 and a need of 10000 this goes to 8192, then 16384, or to the limit if
    // that is lower. The loop ends because need is known to be within the limit; a doubling that
    // wraps also falls back to the limit.
    while (size < need) {
      size_t grown = size < 4096 ? 4096 : size * 2;
      size = (grown > limit || grown < size) ? limit : grown;
    }
    if (!out->block.grow(size - out->block.size())) {
      failure = DIAG_FLATE_NO_MEMORY;
      return false;
    }
    return true;
  }
  bool put(uint8_t byte) {
    if (out->length == out->block.size() && !room(1)) return false;
    // Checked apart from the block's size, so that free space in the block can't admit a byte
    // beyond the limit.
    if (out->length >= limit) {
      failure = DIAG_FLATE_TOO_LARGE;
      return false;
    }
    out->block.data()[out->length++] = byte;
    return true;
  }
};

// Drops whatever out held, then reserves the input's length but at least 4096 bytes, capped by the
// limit: 100 bytes of input under a limit of 1000 reserve 1000.
int32_t startSink(Sink* sink, DecodedData* out, size_t inputLength, size_t limit) {
  sink->out = out;
  sink->limit = limit;
  out->block.release();
  out->length = 0;
  size_t first = inputLength < 4096 ? 4096 : inputLength;
  if (first > limit) first = limit;
  return out->block.allocate(first) ? 0 : DIAG_FLATE_NO_MEMORY;
}

inline bool isWhite(uint8_t b) { return b == 0 || b == 9 || b == 10 || b == 12 || b == 13 || b == 32; }

int hexValue(uint8_t b) {
  if (b >= '0' && b <= '9') return b - '0';
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  return -1;
}

// high holds a first digit waiting for its partner, or -1 when there is none, so white space may
// split a pair. "4A 7>" gives the bytes 0x4A and 0x70. Reaching the end without ">" is no error.
int32_t decodeAsciiHex(const uint8_t* p, const uint8_t* end, Sink* sink) {
  int high = -1;
  for (; p < end; ++p) {
    if (isWhite(*p)) continue;
    if (*p == '>') break;
    int v = hexValue(*p);
    if (v < 0) return DIAG_FILTER_CORRUPT;
    if (high < 0) {
      high = v;
    } else {
      if (!sink->put(uint8_t(high << 4 | v))) return sink->failure;
      high = -1;
    }
  }
  // an odd last digit stands for its high half
  if (high >= 0 && !sink->put(uint8_t(high << 4))) return sink->failure;
  return 0;
}

int32_t decodeAscii85(const uint8_t* p, const uint8_t* end, Sink* sink) {
  // q only looks ahead for an opening "<~"; without one p stays put, and the main loop skips the
  // white space itself.
  const uint8_t* q = p;
  while (q < end && isWhite(*q)) ++q;
  if (end - q >= 2 && q[0] == '<' && q[1] == '~') p = q + 2;
  uint32_t group[5];
  int count = 0;
  for (; p < end; ++p) {
    uint8_t c = *p;
    if (isWhite(c)) continue;
    if (c == '~') break;
    // "z" is short for four zero bytes, but only between groups. Inside a group it fails the range
    // check below, since it lies above "u".
    if (c == 'z' && count == 0) {
      for (int i = 0; i < 4; ++i)
        if (!sink->put(0)) return sink->failure;
      continue;
    }
    if (c < '!' || c > 'u') return DIAG_FILTER_CORRUPT;
    group[count++] = uint32_t(c - '!');
    if (count < 5) continue;
    // Five digits can reach 85^5 - 1 = 4437053124, more than 32 bits hold, so the sum is built in
    // 64 bits and checked before it is split into bytes.
    uint64_t value = 0;
    for (int i = 0; i < 5; ++i) value = value * 85 + group[i];
    if (value > 0xFFFFFFFFu) return DIAG_FILTER_CORRUPT;
    for (int shift = 24; shift >= 0; shift -= 8)
      if (!sink->put(uint8_t(value >> shift))) return sink->failure;
    count = 0;
  }
  // A single base-85 digit can't determine a whole byte.
  if (count == 1) return DIAG_FILTER_CORRUPT;
  if (count > 1) {
    // a last group of n characters, padded with "u", gives n - 1 bytes
    for (int i = count; i < 5; ++i) group[i] = 84;
    // For example "9j" has the digits 24 and 73; padded with 84 three times they make 1298260249,
    // whose top byte is 77, the single byte this group gives.
    uint64_t value = 0;
    for (int i = 0; i < 5; ++i) value = value * 85 + group[i];
    if (value > 0xFFFFFFFFu) return DIAG_FILTER_CORRUPT;
    for (int i = 0; i < count - 1; ++i)
      if (!sink->put(uint8_t(value >> (24 - 8 * i)))) return sink->failure;
  }
  return 0;
}

// A length byte below 128 copies that many bytes plus one, one above 128 repeats the next byte 257
// minus length times, and 128 ends the data. So 2 copies three bytes and 254 repeats one byte
// three times.
int32_t decodeRunLength(const uint8_t* p, const uint8_t* end, Sink* sink) {
  while (p < end) {
    uint8_t length = *p++;
    if (length == 128) break;
    if (length < 128) {
      size_t count = size_t(length) + 1;
      if (count > size_t(end - p)) count = size_t(end - p);  // cut short: keep what is there
      // room comes before the block's data pointer is taken, since growing may move the block.
      if (!sink->room(count)) return sink->failure;
      std::memcpy(sink->out->block.data() + sink->out->length, p, count);
      sink->out->length += count;
      p += count;
    } else {
      // A repeat whose byte is missing ends the data and keeps what was decoded.
      if (p == end) break;
      size_t count = 257 - size_t(length);
      if (!sink->room(count)) return sink->failure;
      std::memset(sink->out->block.data() + sink->out->length, *p++, count);
      sink->out->length += count;
    }
  }
  return 0;
}

// LZW as PDF writes it: codes of 9 to 12 bits, high bit first, 256 clears
// the table and 257 ends the data.
constexpr int LZW_TABLE = 4096;
constexpr int LZW_CLEAR = 256;
constexpr int LZW_END = 257;

// Each string is stored as its last byte and the code of the string before it. Its length and
// first byte are kept too, so placing output and making new entries need no walk along the chain.
struct LzwTable {
  uint16_t prefix[LZW_TABLE];
  uint16_t length[LZW_TABLE];
  uint8_t suffix[LZW_TABLE];
  uint8_t first[LZW_TABLE];
};

int32_t decodeLzw(const uint8_t* p, const uint8_t* end, int64_t earlyChange, Sink* sink) {
  Block tableBlock;
  if (!tableBlock.allocate(sizeof(LzwTable))) return DIAG_FLATE_NO_MEMORY;
  LzwTable& t = *reinterpret_cast<LzwTable*>(tableBlock.data());
  // Only the single-byte codes need filling: 256 and 257 are handled before any lookup, and later
  // entries are written before they can be read.
  for (int i = 0; i < 256; ++i) {
    t.prefix[i] = 0;
    t.length[i] = 1;
    t.suffix[i] = uint8_t(i);
    t.first[i] = uint8_t(i);
  }
  const int early = earlyChange == 0 ? 0 : 1;
  int next = 258;
  int width = 9;
  int previous = -1;
  uint32_t bits = 0;
  int bitCount = 0;
  for (;;) {
    // At most 11 unread bits are left when a byte is added, so no more than 19 are live. Used bits
    // are shifted out at the top or masked off below.
    while (bitCount < width && p < end) {
      bits = bits << 8 | *p++;
      bitCount += 8;
    }
    if (bitCount < width) break;  // the data ends without its end code
    int code = int(bits >> (bitCount - width)) & ((1 << width) - 1);
    bitCount -= width;
    if (code == LZW_CLEAR) {
      next = 258;
      width = 9;
      previous = -1;
      continue;
    }
    if (code == LZW_END) break;
    // After the start or a clear code there is no previous string to extend, so the code must be a
    // plain byte, and no entry is made for it.
    if (previous < 0) {
      if (code > 255) return DIAG_FILTER_CORRUPT;
      if (!sink->put(uint8_t(code))) return sink->failure;
      previous = code;
      continue;
    }
    // A code equal to next names the entry about to be made: 97 followed by 258 makes 258 the
    // string "aa", giving "aaa" in all. Once the table is full no entries are added, and reading
    // goes on with 12-bit codes.
    if (code > next || (code == next && next >= LZW_TABLE)) return DIAG_FILTER_CORRUPT;
    if (next < LZW_TABLE) {
      // the new entry: the previous string and the first byte of this one
      // (of the previous one when the code is the entry being made)
      uint8_t firstByte = code == next ? t.first[previous] : t.first[code];
      t.prefix[next] = uint16_t(previous);
      t.suffix[next] = firstByte;
      t.length[next] = uint16_t(t.length[previous] + 1);
      t.first[next] = t.first[previous];
      ++next;
    }
    size_t length = t.length[code];
    if (!sink->room(length)) return sink->failure;
    uint8_t* at = sink->out->block.data() + sink->out->length + length;
    // The chain yields the last byte first, so the string is filled in backwards from its end.
    for (int c = code;; c = t.prefix[c]) {
      *--at = t.suffix[c];
      if (c < 256) break;
    }
    sink->out->length += length;
    previous = code;
    // With early at 1 codes widen to 10 bits once next reaches 511, with early at 0 once it
    // reaches 512; the other two widths follow the same pattern.
    if (next + early >= 2048) width = 12;
    else if (next + early >= 1024) width = 11;
    else if (next + early >= 512) width = 10;
  }
  return 0;
}

// Predictors are undone only after Flate and LZW and only once the decoding succeeded; parameters
// read for other filters have no effect.
int32_t runStep(const FilterStep& step, const uint8_t* data, size_t length, size_t limit, DecodedData* out) {
  if (step.kind == FILTER_FLATE) {
    int32_t status = inflateData(data, length, limit, out);
    return status != 0 ? status : undoPredictor(step.predictor, out);
  }
  Sink sink;
  int32_t status = startSink(&sink, out, length, limit);
  if (status != 0) return status;
  const uint8_t* end = data + length;
  switch (step.kind) {
    case FILTER_LZW:
      status = decodeLzw(data, end, step.earlyChange, &sink);
      return status != 0 ? status : undoPredictor(step.predictor, out);
    case FILTER_ASCII85: return decodeAscii85(data, end, &sink);
    case FILTER_ASCII_HEX: return decodeAsciiHex(data, end, &sink);
    case FILTER_RUN_LENGTH: return decodeRunLength(data, end, &sink);
    default: return DIAG_FILTER_UNSUPPORTED;
  }
}

}  // namespace

int32_t readFilterChain(const uint8_t* filter, const uint8_t* parms, const uint8_t* end, FilterChain* chain) {
  *chain = FilterChain();
  if (filter && isNull(filter, end)) filter = nullptr;
  if (parms && isNull(parms, end)) parms = nullptr;
  if (!filter) return 0;
  int64_t number, generation;
  // Indirect values are turned down here, before their leading number could be looked at as a
  // name, an array or a dictionary.
  if (readReferenceValue(filter, end, &number, &generation) || (parms && readReferenceValue(parms, end, &number, &generation)))
    return DIAG_FILTER_CHAIN;
  if (*filter != '[') {
    int32_t status = filterKind(filter, end, &chain->steps[0].kind);
    if (status != 0) return status;
    chain->count = 1;
    if (parms && *parms == '[') {  // an array of one around the dictionary
      parms = nextSignificant(parms + 1, end);
      // An empty parameter array counts as no parameters.
      if (parms < end && *parms == ']') parms = nullptr;
    }
    return parms ? readStepParms(parms, end, &chain->steps[0]) : 0;
  }
  const uint8_t* p = nextSignificant(filter + 1, end);
  // count grows only after a name is recognised, so it equals the number of filled steps. An empty
  // array leaves it at 0, which later means a plain copy.
  while (p < end && *p != ']') {
    if (chain->count == MAX_FILTER_CHAIN) return DIAG_FILTER_CHAIN;
    int32_t status = filterKind(p, end, &chain->steps[chain->count].kind);
    if (status != 0) return status;
    ++chain->count;
    const uint8_t* after = skipValue(p, end);
    if (!after) return DIAG_FILTER_CHAIN;
    p = nextSignificant(after, end);
  }
  if (p >= end) return DIAG_FILTER_CHAIN;
  if (!parms) return 0;
  // A bare dictionary doesn't say which filter it belongs to, so it is accepted only when there is
  // exactly one.
  if (*parms != '[') return chain->count == 1 ? readStepParms(parms, end, &chain->steps[0]) : DIAG_FILTER_CHAIN;
  p = nextSignificant(parms + 1, end);
  // Entries pair with filters by position, null holding a place. Fewer entries than filters leave
  // the remaining steps at their defaults; more are an error.
  for (int k = 0; p < end && *p != ']'; ++k) {
    if (k == chain->count) return DIAG_FILTER_CHAIN;
    int32_t status = readStepParms(p, end, &chain->steps[k]);
    if (status != 0) return status;
    const uint8_t* after = skipValue(p, end);
    if (!after) return DIAG_FILTER_CHAIN;
    p = nextSignificant(after, end);
  }
  return p < end ? 0 : DIAG_FILTER_CHAIN;
}

// data must not lie in out's own block, which a step may release before reading its input. After a
// failure out may hold partial or intermediate bytes.
int32_t decodeFilterChain(const FilterChain& chain, const uint8_t* data, size_t length, size_t limit,
                          DecodedData* out) {
  if (chain.count == 0) {
    if (length > limit) return DIAG_FLATE_TOO_LARGE;
    out->length = 0;
    if (!out->block.allocate(length)) return DIAG_FLATE_NO_MEMORY;
    if (length) std::memcpy(out->block.data(), data, length);
    out->length = length;
    return 0;
  }
  // Three steps write to out, spare and out in turn, so a step never writes into the buffer it
  // reads from.
  DecodedData spare;
  DecodedData* from = nullptr;
  for (int k = 0; k < chain.count; ++k) {
    // the last step writes into out; the ones before it alternate with spare
    DecodedData* into = ((chain.count - 1 - k) % 2 == 0) ? out : &spare;
    int32_t status = from ? runStep(chain.steps[k], from->begin(), from->length, limit, into)
                          : runStep(chain.steps[k], data, length, limit, into);
    if (status != 0) return status;
    from = into;
  }
  spare.block.release();
  return 0;
}

int32_t decodeStreamFilters(const StreamObject& stream, size_t limit, DecodedData* out) {
  FilterChain chain;
  const uint8_t* filter = dictionaryValue(stream.dictFrom, stream.dictTo, "/Filter");
  const uint8_t* parms = dictionaryValue(stream.dictFrom, stream.dictTo, "/DecodeParms");
  int32_t status = readFilterChain(filter, parms, stream.dictTo, &chain);
  if (status != 0) return status;
  return decodeFilterChain(chain, stream.data, size_t(stream.dataEnd - stream.data), limit, out);
}
