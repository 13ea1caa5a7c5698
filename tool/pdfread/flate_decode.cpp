#include "tool/pdfread/flate_decode.h"

#include <zlib.h>

#include <cstring>

#ifdef ORVANE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

// zlib's own working memory comes from the tool's allocator too, so that a
// test can make it fail like any other block.
voidpf zlibAllocate(voidpf, uInt items, uInt size) {
  if (size != 0 && items > SIZE_MAX / size) return Z_NULL;
  return platform::allocateBlock(static_cast<size_t>(items) * size);
}
void zlibRelease(voidpf, voidpf address) { platform::releaseBlock(address); }

// One decompressor and one compressor kept by each thread: their working
// memory (a quarter of a megabyte, made present, for a compressor) is set up
// once instead of for every stream. A reset stream gives the bytes a fresh one gives.
struct KeptInflater {
  z_stream stream;
  bool open = false;
  ~KeptInflater() {
    if (open) inflateEnd(&stream);
  }
};
struct KeptDeflater {
  z_stream stream;
  bool open = false;
  int level = 0;
  ~KeptDeflater() {
    if (open) deflateEnd(&stream);
  }
};
thread_local KeptInflater keptInflater;
thread_local KeptDeflater keptDeflater;
thread_local KeptDeflater keptBlockDeflater;  // raw deflate, for blocks

// The thread's decompressor, ready for a stream: Z_OK, or zlib's failure.
int readyInflater() {
  z_stream* z = &keptInflater.stream;
  // a reset keeps what the last stream left of its input: a stream given up halfway left some
  z->next_in = Z_NULL;
  z->avail_in = 0;
  if (keptInflater.open && inflateReset(z) == Z_OK) return Z_OK;
  if (keptInflater.open) inflateEnd(z);
  keptInflater.open = false;
  std::memset(z, 0, sizeof *z);
  z->zalloc = zlibAllocate;
  z->zfree = zlibRelease;
  int result = inflateInit(z);
  keptInflater.open = result == Z_OK;
  return result;
}

// A thread's compressor at level, ready for a stream (windowBits as deflateInit2 takes them: negative
// for raw deflate); false when there is no memory. zlib's own memory level, as deflateInit sets it.
bool readyDeflater(KeptDeflater* kept, int level, int windowBits) {
  z_stream* z = &kept->stream;
  if (kept->open && kept->level == level && deflateReset(z) == Z_OK) return true;
  if (kept->open) deflateEnd(z);
  kept->open = false;
  std::memset(z, 0, sizeof *z);
  z->zalloc = zlibAllocate;
  z->zfree = zlibRelease;
  if (deflateInit2(z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  kept->open = true;
  kept->level = level;
  return true;
}

// What a stream decoded in a block much larger keeps is copied to one of its size.
void fitToLength(DecodedData* out) {
  if (out->block.size() - out->length > out->length / 8 + 4096) (void)out->block.shrinkTo(out->length);
}

constexpr size_t FIRST_OUTPUT_SIZE = 64 * 1024;
constexpr uInt MAX_INPUT_STEP = 1u << 30;

#ifdef ORVANE_LIBDEFLATE
// libdeflate takes whole buffers and does the same work in about half the
// time; zlib stays for what it can't do (data cut short or damaged, blocks
// that continue a dictionary) and on builds without it.
// Set before any thread can make a compressor, as libdeflate requires.
const bool libdeflateAllocates =
    (libdeflate_set_memory_allocator(platform::allocateBlock, platform::releaseBlock), true);

// A thread's whole-buffer decompressor and compressor, and the block it
// inflates into before the data is copied to a block of its exact size.
struct KeptWholeBuffer {
  libdeflate_decompressor* decompressor = nullptr;
  libdeflate_compressor* compressor = nullptr;
  int level = 0;
  Block scratch;
  ~KeptWholeBuffer() {
    if (decompressor) libdeflate_free_decompressor(decompressor);
    if (compressor) libdeflate_free_compressor(compressor);
  }
};
thread_local KeptWholeBuffer keptWholeBuffer;

// Streams that fit this are inflated into the thread's scratch block, kept
// for its next stream (below the size that platform blocks are made present at).
constexpr size_t KEPT_SCRATCH = 192u << 10;

// The data inflated whole, into a block of its size: 0 or a DIAG_FLATE_
// code, or 1 when zlib must take the stream (damaged, cut short). Small
// streams are inflated into the thread's scratch block and copied, large ones
// straight into their own block.
int32_t inflateWhole(const uint8_t* data, size_t length, size_t limit, DecodedData* out) {
  KeptWholeBuffer& kept = keptWholeBuffer;
  if (!libdeflateAllocates) return 1;
  if (!kept.decompressor && !(kept.decompressor = libdeflate_alloc_decompressor())) return DIAG_FLATE_NO_MEMORY;
  // room for one byte past the limit tells an overlong stream from one that fits exactly
  size_t room = length < FIRST_OUTPUT_SIZE / 4 ? FIRST_OUTPUT_SIZE : length * 4;
  for (;;) {
    if (room > limit + 1) room = limit + 1;
    const bool scratch = room <= KEPT_SCRATCH;
    Block& into = scratch ? kept.scratch : out->block;
    if (into.size() < room) {
      into.release();
      if (!into.allocate(room)) return DIAG_FLATE_NO_MEMORY;
    }
    const size_t capacity = into.size() < limit + 1 ? into.size() : limit + 1;
    size_t taken = 0, made = 0;
    const libdeflate_result result =
        libdeflate_zlib_decompress_ex(kept.decompressor, data, length, into.data(), capacity, &taken, &made);
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE && capacity <= limit) {
      room = capacity > (limit + 1) / 2 ? limit + 1 : capacity * 2;
      continue;
    }
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE || (result == LIBDEFLATE_SUCCESS && made > limit))
      return DIAG_FLATE_TOO_LARGE;
    if (result != LIBDEFLATE_SUCCESS) return 1;
    if (scratch) {
      if (!out->block.allocate(made)) return DIAG_FLATE_NO_MEMORY;
      if (made) std::memcpy(out->block.data(), into.data(), made);
    }
    out->length = made;
    if (!scratch) fitToLength(out);
    return 0;
  }
}
#endif

}  // namespace

int32_t inflateData(const uint8_t* data, size_t length, size_t limit, DecodedData* out) {
  if (limit > MAX_INFLATED_STREAM) limit = MAX_INFLATED_STREAM;
  out->block.release();
  out->length = 0;
#ifdef ORVANE_LIBDEFLATE
  const int32_t whole = inflateWhole(data, length, limit, out);
  if (whole != 1) return whole;
  out->block.release();
  out->length = 0;
#endif
  // room for one byte past the limit tells an overlong stream from one that fits exactly
  size_t firstSize = length < FIRST_OUTPUT_SIZE / 4 ? FIRST_OUTPUT_SIZE : length * 4;
  if (firstSize > limit + 1) firstSize = limit + 1;
  if (!out->block.allocate(firstSize)) return DIAG_FLATE_NO_MEMORY;

  int result = readyInflater();
  if (result == Z_MEM_ERROR) return DIAG_FLATE_NO_MEMORY;
  if (result != Z_OK) return DIAG_FLATE_CORRUPT;
  KeptInflater& z = keptInflater;

  const uint8_t* input = data;
  size_t inputLeft = length;
  for (;;) {
    if (out->length == out->block.size()) {
      if (out->length > limit) return DIAG_FLATE_TOO_LARGE;
      size_t amount = out->block.size();
      if (amount > limit + 1 - out->length) amount = limit + 1 - out->length;
      if (!out->block.grow(amount)) return DIAG_FLATE_NO_MEMORY;
    }
    if (z.stream.avail_in == 0 && inputLeft > 0) {
      uInt step = inputLeft > MAX_INPUT_STEP ? MAX_INPUT_STEP : static_cast<uInt>(inputLeft);
      z.stream.next_in = const_cast<Bytef*>(input);
      z.stream.avail_in = step;
      input += step;
      inputLeft -= step;
    }
    size_t room = out->block.size() - out->length;
    if (room > MAX_INPUT_STEP) room = MAX_INPUT_STEP;
    z.stream.next_out = out->block.data() + out->length;
    z.stream.avail_out = static_cast<uInt>(room);
    result = inflate(&z.stream, Z_NO_FLUSH);
    out->length += room - z.stream.avail_out;
    if (out->length > limit) return DIAG_FLATE_TOO_LARGE;
    if (result == Z_STREAM_END) {
      fitToLength(out);
      return 0;
    }
    if (result == Z_MEM_ERROR) return DIAG_FLATE_NO_MEMORY;
    if (result == Z_BUF_ERROR) {
      // no progress: either the output is full (grown above) or the input
      // ran out before the stream's end, which keeps what came out
      if (z.stream.avail_out != 0 && z.stream.avail_in == 0 && inputLeft == 0) {
        fitToLength(out);
        return 0;
      }
      continue;
    }
    if (result != Z_OK) return DIAG_FLATE_CORRUPT;
    if (z.stream.avail_in == 0 && inputLeft == 0 && z.stream.avail_out != 0) {
      fitToLength(out);
      return 0;
    }
  }
}

int32_t deflateData(const uint8_t* data, size_t length, DecodedData* out, int level) {
  out->block.release();
  out->length = 0;
  if (length > MAX_INPUT_STEP) return DIAG_FLATE_NO_MEMORY;
  if (!readyDeflater(&keptDeflater, level, MAX_WBITS)) return DIAG_FLATE_NO_MEMORY;
  z_stream& stream = keptDeflater.stream;
  size_t bound = deflateBound(&stream, uLong(length));
  if (!out->block.allocate(bound)) return DIAG_FLATE_NO_MEMORY;
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = uInt(length);
  stream.next_out = out->block.data();
  stream.avail_out = uInt(bound);
  int result = deflate(&stream, Z_FINISH);
  out->length = bound - stream.avail_out;
  if (result != Z_STREAM_END) {
    out->block.release();
    out->length = 0;
    return DIAG_FLATE_NO_MEMORY;
  }
  return 0;
}

int32_t deflateWhole(const uint8_t* data, size_t length, DecodedData* out, int level) {
#ifdef ORVANE_LIBDEFLATE
  KeptWholeBuffer& kept = keptWholeBuffer;
  // libdeflate's levels run to 12, its default is zlib's
  const int wholeLevel = level == DEFLATE_DEFAULT_LEVEL ? 6 : level;
  if (kept.compressor && kept.level != wholeLevel) {
    libdeflate_free_compressor(kept.compressor);
    kept.compressor = nullptr;
  }
  if (!kept.compressor && libdeflateAllocates) {
    kept.compressor = libdeflate_alloc_compressor(wholeLevel);
    kept.level = wholeLevel;
  }
  if (kept.compressor) {
    out->block.release();
    out->length = 0;
    const size_t bound = libdeflate_zlib_compress_bound(kept.compressor, length);
    if (!out->block.allocate(bound)) return DIAG_FLATE_NO_MEMORY;
    out->length = libdeflate_zlib_compress(kept.compressor, data, length, out->block.data(), bound);
    if (out->length) return 0;
  }
#endif
  return deflateData(data, length, out, level);
}

void zlibHeader(int level, uint8_t header[2]) {
  // the level's class in the header's second byte, as zlib writes it
  const unsigned levelClass = level == DEFLATE_DEFAULT_LEVEL || level == 6 ? 2 : level < 2 ? 0 : level < 6 ? 1 : 3;
  unsigned value = (0x78u << 8) | (levelClass << 6);
  value += 31 - value % 31;
  header[0] = uint8_t(value >> 8);
  header[1] = uint8_t(value);
}

int32_t deflateBlock(const uint8_t* dictionary, size_t dictionaryLength, const uint8_t* data, size_t length,
                     bool last, int level, ByteBuffer* out) {
  if (length > MAX_INPUT_STEP || !readyDeflater(&keptBlockDeflater, level, -MAX_WBITS)) return DIAG_FLATE_NO_MEMORY;
  z_stream* z = &keptBlockDeflater.stream;
  if (dictionaryLength > DEFLATE_WINDOW) {
    dictionary += dictionaryLength - DEFLATE_WINDOW;
    dictionaryLength = DEFLATE_WINDOW;
  }
  if (dictionaryLength && deflateSetDictionary(z, dictionary, uInt(dictionaryLength)) != Z_OK)
    return DIAG_FLATE_NO_MEMORY;
  z->next_in = const_cast<Bytef*>(data);
  z->avail_in = uInt(length);
  for (;;) {
    size_t room = deflateBound(z, uLong(length)) + 64;
    if (!out->reserve(room)) return DIAG_FLATE_NO_MEMORY;
    z->next_out = out->data() + out->used();
    z->avail_out = uInt(room);
    int result = deflate(z, last ? Z_FINISH : Z_SYNC_FLUSH);
    out->advance(room - z->avail_out);
    if (result == Z_STREAM_END) return 0;
    if (result != Z_OK && result != Z_BUF_ERROR) return DIAG_FLATE_NO_MEMORY;
    // a flushed block is done once its input is taken and room was left over
    if (!last && z->avail_in == 0 && z->avail_out != 0) return 0;
  }
}

uint32_t adler32Of(const uint8_t* data, size_t length) {
  uLong value = adler32(0L, Z_NULL, 0);
  while (length > 0) {
    uInt step = length > MAX_INPUT_STEP ? MAX_INPUT_STEP : uInt(length);
    value = adler32(value, data, step);
    data += step;
    length -= step;
  }
  return uint32_t(value);
}

uint32_t adler32Joined(uint32_t first, uint32_t second, size_t secondLength) {
  return uint32_t(adler32_combine(first, second, z_off_t(secondLength)));
}

namespace {

uint8_t paeth(uint8_t left, uint8_t up, uint8_t upLeft) {
  int p = int(left) + int(up) - int(upLeft);
  int pa = p > left ? p - left : left - p;
  int pb = p > up ? p - up : up - p;
  int pc = p > upLeft ? p - upLeft : upLeft - p;
  if (pa <= pb && pa <= pc) return left;
  if (pb <= pc) return up;
  return upLeft;
}

// PNG rows: one filter byte, then rowBytes bytes. The decoded row k lands at
// k * rowBytes, never past the input still to be read, so this runs in place.
int32_t undoPngRows(uint8_t* bytes, size_t length, size_t rowBytes, size_t pixelBytes, size_t* decodedLength) {
  size_t in = 0;
  size_t outPos = 0;
  const uint8_t* prior = nullptr;  // the previous decoded row; none above the first
  while (in < length) {
    uint8_t filter = bytes[in++];
    size_t count = length - in < rowBytes ? length - in : rowBytes;
    uint8_t* row = bytes + outPos;
    const uint8_t* raw = bytes + in;
    if (filter > 4) return DIAG_PREDICTOR_ROW_FILTER;
    for (size_t i = 0; i < count; ++i) {
      uint8_t left = i >= pixelBytes ? row[i - pixelBytes] : 0;
      uint8_t up = prior ? prior[i] : 0;
      uint8_t upLeft = (prior && i >= pixelBytes) ? prior[i - pixelBytes] : 0;
      uint8_t value = raw[i];
      switch (filter) {
        case 1: value = uint8_t(value + left); break;
        case 2: value = uint8_t(value + up); break;
        case 3: value = uint8_t(value + ((int(left) + int(up)) >> 1)); break;
        case 4: value = uint8_t(value + paeth(left, up, upLeft)); break;
        default: break;
      }
      row[i] = value;
    }
    in += count;
    outPos += count;
    prior = row;
    if (count < rowBytes) break;
  }
  *decodedLength = outPos;
  return 0;
}

// TIFF predictor 2: each sample is the difference to the one a pixel to its left.
void undoTiffRows(uint8_t* bytes, size_t length, size_t rowBytes, int64_t colors, int64_t bits, int64_t columns) {
  for (size_t start = 0; start < length; start += rowBytes) {
    uint8_t* row = bytes + start;
    size_t count = length - start < rowBytes ? length - start : rowBytes;
    if (bits == 8) {
      for (size_t i = size_t(colors); i < count; ++i) row[i] = uint8_t(row[i] + row[i - colors]);
    } else if (bits == 16) {
      size_t stride = size_t(colors) * 2;
      for (size_t i = stride; i + 1 < count; i += 2) {
        unsigned sample = (unsigned(row[i]) << 8 | row[i + 1]) + (unsigned(row[i - stride]) << 8 | row[i - stride + 1]);
        row[i] = uint8_t(sample >> 8);
        row[i + 1] = uint8_t(sample);
      }
    } else {
      // 1, 2 or 4 bits: samples packed high bits first
      size_t samples = size_t(columns * colors);
      size_t available = count * 8 / size_t(bits);
      if (samples > available) samples = available;
      unsigned mask = (1u << bits) - 1;
      for (size_t s = size_t(colors); s < samples; ++s) {
        size_t bit = s * size_t(bits);
        size_t leftBit = (s - size_t(colors)) * size_t(bits);
        unsigned shift = unsigned(8 - bits - (bit % 8));
        unsigned leftShift = unsigned(8 - bits - (leftBit % 8));
        unsigned value = (row[bit / 8] >> shift) & mask;
        unsigned left = (row[leftBit / 8] >> leftShift) & mask;
        unsigned sum = (value + left) & mask;
        row[bit / 8] = uint8_t((row[bit / 8] & ~(mask << shift)) | (sum << shift));
      }
    }
    if (count < rowBytes) break;
  }
}

}  // namespace

int32_t undoPredictor(const PredictorParms& parms, DecodedData* data) {
  if (parms.predictor == 1) return 0;
  if (parms.predictor != 2 && (parms.predictor < 10 || parms.predictor > 15)) return DIAG_PREDICTOR_UNKNOWN;
  int64_t bits = parms.bitsPerComponent;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return DIAG_PREDICTOR_PARAMETERS;
  if (parms.colors < 1 || parms.colors > 256 || parms.columns < 1 || parms.columns > (int64_t(1) << 24))
    return DIAG_PREDICTOR_PARAMETERS;
  int64_t rowBits = parms.columns * parms.colors * bits;
  // no row of a real stream comes near this; a 32-bit size_t must hold it
  if ((rowBits + 7) / 8 > (int64_t(1) << 30)) return DIAG_PREDICTOR_PARAMETERS;
  size_t rowBytes = size_t((rowBits + 7) / 8);
  size_t pixelBytes = size_t((parms.colors * bits + 7) / 8);
  if (data->length == 0) return 0;
  if (parms.predictor == 2) {
    undoTiffRows(data->block.data(), data->length, rowBytes, parms.colors, bits, parms.columns);
    return 0;
  }
  size_t decoded = 0;
  int32_t status = undoPngRows(data->block.data(), data->length, rowBytes, pixelBytes, &decoded);
  if (status != 0) return status;
  data->length = decoded;
  return 0;
}
