// Decoding a stream's data through the chain of filters its dictionary
// names: FlateDecode and LZWDecode (each with the PNG and TIFF predictors),
// ASCII85Decode, ASCIIHexDecode and RunLengthDecode, in any order.
#ifndef ORVANE_PDFREAD_STREAM_FILTERS_H
#define ORVANE_PDFREAD_STREAM_FILTERS_H

#include <cstddef>
#include <cstdint>

#include "tool/pdfread/flate_decode.h"
#include "tool/pdfread/stream_object.h"

// A filter this reader does not decode (images' DCT, CCITT, JBIG2, JPX; Crypt).
constexpr int32_t DIAG_FILTER_UNSUPPORTED = -391;
// /Filter or /DecodeParms malformed, not direct, or a chain longer than MAX_FILTER_CHAIN.
constexpr int32_t DIAG_FILTER_CHAIN = -392;
// LZW, ASCII85, ASCIIHex or RunLength data that does not decode.
constexpr int32_t DIAG_FILTER_CORRUPT = -393;
// Running out of memory answers DIAG_FLATE_NO_MEMORY, output beyond the
// limit DIAG_FLATE_TOO_LARGE, for every filter alike.

// Writers chain two or three filters at most; more is taken as damage.
constexpr int MAX_FILTER_CHAIN = 8;

enum StreamFilterKind : uint8_t {
  FILTER_FLATE = 1,
  FILTER_LZW = 2,
  FILTER_ASCII85 = 3,
  FILTER_ASCII_HEX = 4,
  FILTER_RUN_LENGTH = 5
};

struct FilterStep {
  uint8_t kind = 0;            // StreamFilterKind
  PredictorParms predictor;    // FlateDecode and LZWDecode only
  int64_t earlyChange = 1;     // LZWDecode's /EarlyChange
};

// The filters in the order they are undone (the order of the /Filter array).
struct FilterChain {
  FilterStep steps[MAX_FILTER_CHAIN];
  int count = 0;
};

// Read the chain from the values of /Filter and /DecodeParms (each nullptr
// when absent): a name or an array of names; a dictionary, null, or an array
// of them, one per filter. Both must be direct (a caller resolves an indirect
// one first); end bounds them. Answers 0, DIAG_FILTER_CHAIN or
// DIAG_FILTER_UNSUPPORTED.
int32_t readFilterChain(const uint8_t* filter, const uint8_t* parms, const uint8_t* end, FilterChain* chain);

// Decode [data, data+length) through chain into out (replaced); no step may
// give more than limit bytes (Flate at most MAX_INFLATED_STREAM). Data that
// ends early keeps what was decoded, as readers do. An empty chain copies.
// Answers 0, DIAG_FILTER_CORRUPT or a DIAG_FLATE_ / DIAG_PREDICTOR_ code.
int32_t decodeFilterChain(const FilterChain& chain, const uint8_t* data, size_t length, size_t limit,
                          DecodedData* out);

// Both for a stream whose /Filter and /DecodeParms are direct.
int32_t decodeStreamFilters(const StreamObject& stream, size_t limit, DecodedData* out);

#endif
