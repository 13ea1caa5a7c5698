// Inflating Flate-compressed stream data and undoing the row predictors that
// cross-reference and object streams are usually written with.
#ifndef ORVANE_PDFREAD_FLATE_DECODE_H
#define ORVANE_PDFREAD_FLATE_DECODE_H

#include <cstddef>
#include <cstdint>

#include "platform/block.h"

// No single stream may inflate beyond this: a compression bomb fails here
// instead of exhausting memory (the ratio of deflate reaches about 1000:1).
constexpr size_t MAX_INFLATED_STREAM = 64u * 1024u * 1024u;

constexpr int32_t DIAG_FLATE_NO_MEMORY = -370;
constexpr int32_t DIAG_FLATE_CORRUPT = -371;
constexpr int32_t DIAG_FLATE_TOO_LARGE = -372;
constexpr int32_t DIAG_PREDICTOR_UNKNOWN = -373;
constexpr int32_t DIAG_PREDICTOR_PARAMETERS = -374;
constexpr int32_t DIAG_PREDICTOR_ROW_FILTER = -375;

// /DecodeParms of the Flate filter, defaults as the PDF standard gives them.
struct PredictorParms {
  int64_t predictor = 1;
  int64_t colors = 1;
  int64_t bitsPerComponent = 8;
  int64_t columns = 1;
};

// Bytes decoded from a stream: the first length bytes of block.
struct DecodedData {
  Block block;
  size_t length = 0;
  const uint8_t* begin() const { return block.data(); }
  const uint8_t* end() const { return block.data() + length; }
};

// Inflate the zlib data [data, data+length) into out (replaced). Input
// that ends before the stream's end keeps what was inflated; corrupt data
// fails, and so does output beyond limit (at most MAX_INFLATED_STREAM).
// Answers 0 or a DIAG_FLATE_ code.
int32_t inflateData(const uint8_t* data, size_t length, size_t limit, DecodedData* out);

// Undo predictor 2 (TIFF) or 10-15 (PNG rows, each with its own filter byte)
// in place; predictor 1 leaves the data as it is. A final partial row is
// decoded as far as it goes. Answers 0 or a DIAG_PREDICTOR_ code.
int32_t undoPredictor(const PredictorParms& parms, DecodedData* data);

// Compression levels: zlib's default, and its fastest for data such as
// cross-reference rows, which compress little either way.
constexpr int DEFLATE_DEFAULT_LEVEL = -1;
constexpr int DEFLATE_FAST_LEVEL = 1;

// Deflate [data, data+length) into out (replaced) at level.
// Answers 0 or DIAG_FLATE_NO_MEMORY.
int32_t deflateData(const uint8_t* data, size_t length, DecodedData* out, int level = DEFLATE_DEFAULT_LEVEL);

// deflateData, by the fastest compressor the build has (libdeflate where
// there is one): the bytes may differ from deflateData's, the data they
// inflate to never does.
int32_t deflateWhole(const uint8_t* data, size_t length, DecodedData* out, int level);

// A zlib stream deflated in blocks apart, so that threads can share the
// work: each block is raw deflate that may refer back into the block before
// it (its last 32 KiB, given as the dictionary), ends on a byte boundary and,
// the last one, ends the data. The stream is zlibHeader, the blocks in
// order, then the Adler-32 of all the data, most significant byte first.
// A single block gives the bytes that deflateData gives.
constexpr size_t DEFLATE_WINDOW = 32 * 1024;
void zlibHeader(int level, uint8_t header[2]);
// Append block [data, data+length) to out. 0 or DIAG_FLATE_NO_MEMORY.
int32_t deflateBlock(const uint8_t* dictionary, size_t dictionaryLength, const uint8_t* data, size_t length,
                     bool last, int level, ByteBuffer* out);
uint32_t adler32Of(const uint8_t* data, size_t length);
// The Adler-32 of two pieces' data one after the other.
uint32_t adler32Joined(uint32_t first, uint32_t second, size_t secondLength);

#endif
