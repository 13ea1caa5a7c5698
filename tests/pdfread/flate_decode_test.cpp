/*
 * Checks stream compression and predictor removal by sending known bytes through them and
 * comparing what comes back. The data is a fixed pattern or a run of one byte, packed by zlib or
 * by the fixtures' PNG row encoder, and two helpers hand back both the status code and the bytes.
 * The deflate routines are checked the other way round, by inflating what they produce. Failures
 * are provoked with tight bounds, damaged or cut streams, bad parameters and allocations made to
 * fail; the test that arms the failing allocations sets the switch back to 0 before it ends.
 */
#include "tool/pdfread/flate_decode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "tests/modern/modern_fixtures.h"

namespace {

// Fixed bytes, so that a failure repeats. The i / 13 term shifts the steps of seven every 13
// bytes: index 12 gives 84, index 13 gives 91 + 1 = 92, index 40 gives 280 + 3 = 283, kept as 27.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 7 + i / 13) & 0xFF);
  return s;
}

// Copies out what data holds whatever the status is, so a test can look at the prefix a cut stream
// yields. The old contents of out are replaced even on failure.
int32_t inflateText(const std::string& packed, size_t limit, std::string* out) {
  DecodedData data;
  int32_t status = inflateData(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(), limit, &data);
  out->assign(reinterpret_cast<const char*>(data.begin()), data.length);
  return status;
}

TEST(FlateDecode, InflatesWhatZlibCompressedAtEverySize) {
  // Empty input still makes a valid zlib stream, and 65535 and 65536 lie on either side of the 64
  // KiB boundary.
  for (size_t n : {size_t(0), size_t(1), size_t(65535), size_t(65536), size_t(300000)}) {
    std::string raw = pattern(n), out;
    EXPECT_EQ(inflateText(fixture::deflateText(raw), MAX_INFLATED_STREAM, &out), 0) << n;
    EXPECT_EQ(out, raw) << n;
  }
}

// Blocks deflated apart, each after the bytes before it, join into one
// stream of the whole data; a single block is what deflateData makes of it.
TEST(FlateDecode, BlocksDeflatedApartJoinIntoOneStream) {
  std::string raw = pattern(700000);
  for (size_t i = 0; i < raw.size(); i += 9) raw[i] = char(i >> 11);  // less regular
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(raw.data());
  // The first cut makes a single block. The others leave a shorter last block: 4096 gives 171
  // blocks, the last of 3680 bytes, and 300001 gives three, the last of 99998.
  const size_t cuts[] = {700000, 4096, 65536, 300001};
  for (int level : {DEFLATE_DEFAULT_LEVEL, DEFLATE_FAST_LEVEL}) {
    DecodedData whole;
    ASSERT_EQ(deflateData(bytes, raw.size(), &whole, level), 0);
    for (size_t cut : cuts) {
      ByteBuffer out;
      uint8_t header[2];
      zlibHeader(level, header);
      ASSERT_TRUE(out.append(header, 2));
      // 1 is the Adler-32 of no bytes at all, the value the checksum starts from.
      uint32_t adler = 1;
      for (size_t at = 0; at < raw.size(); at += cut) {
        // The last block takes what is left. Only there does at + n reach raw.size(), which marks
        // the end of the deflate data; the blocks before it must leave the stream open.
        size_t n = raw.size() - at < cut ? raw.size() - at : cut;
        // all the bytes before as the dictionary: only its last 32 KiB count
        ASSERT_EQ(deflateBlock(bytes, at, bytes + at, n, at + n == raw.size(), level, &out), 0);
        // Joining two checksums needs the length of the later part, so n goes in with the block's
        // own Adler-32 and the earlier bytes are not read again.
        adler = at == 0 ? adler32Of(bytes, n) : adler32Joined(adler, adler32Of(bytes + at, n), n);
      }
      // zlib ends its stream with the Adler-32 of the uncompressed data, highest byte first.
      const uint8_t trailer[4] = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)};
      ASSERT_TRUE(out.append(trailer, 4));
      std::string inflated;
      EXPECT_EQ(inflateText(std::string(reinterpret_cast<const char*>(out.data()), out.used()), MAX_INFLATED_STREAM,
                            &inflated),
                0)
          << "level " << level << ", blocks of " << cut;
      // Compared inside EXPECT_TRUE so that a mismatch does not print 700000 bytes.
      EXPECT_TRUE(inflated == raw) << "level " << level << ", blocks of " << cut;
      // Only the single block can match byte for byte, since cutting the input changes the
      // compressed form. The lengths are asserted first because memcmp reads whole.length bytes
      // from both buffers.
      if (cut == raw.size()) {
        ASSERT_EQ(out.used(), whole.length) << "level " << level;
        EXPECT_EQ(std::memcmp(out.data(), whole.begin(), whole.length), 0) << "level " << level;
      }
    }
  }
}

// Data that grows many times over when inflated, at the exact bound and one
// byte under it, and whatever the whole-buffer compressor makes inflating back.
TEST(FlateDecode, LargeGrowthAndTheWholeBufferCompressorRoundTrip) {
  struct Case {
    size_t size;
    bool zeros;  // else the pattern
  } cases[] = {{0, false}, {1, false}, {65536, false}, {300000, false}, {1u << 20, true}, {20u << 20, true}};
  for (const Case& c : cases) {
    const std::string raw = c.zeros ? std::string(c.size, '\0') : pattern(c.size);
    std::string out;
    const std::string packed = fixture::deflateText(raw);
    // A limit equal to the size is still enough, and for the empty case that limit is 0.
    EXPECT_EQ(inflateText(packed, raw.size(), &out), 0) << c.size;
    EXPECT_TRUE(out == raw) << c.size;
    // Size 0 is left out because raw.size() - 1 would wrap round to SIZE_MAX and bound nothing.
    if (c.size) EXPECT_EQ(inflateText(packed, raw.size() - 1, &out), DIAG_FLATE_TOO_LARGE) << c.size;
    for (int level : {DEFLATE_DEFAULT_LEVEL, DEFLATE_FAST_LEVEL}) {
      DecodedData whole;
      ASSERT_EQ(deflateWhole(reinterpret_cast<const uint8_t*>(raw.data()), raw.size(), &whole, level), 0) << c.size;
      EXPECT_EQ(inflateText(std::string(reinterpret_cast<const char*>(whole.begin()), whole.length),
                            MAX_INFLATED_STREAM, &out),
                0)
          << c.size << " level " << level;
      EXPECT_TRUE(out == raw) << c.size << " level " << level;
    }
  }
}

TEST(FlateDecode, StopsAtTheBoundInsteadOfExhaustingMemory) {
  std::string raw(5000, 'x'), out;
  std::string packed = fixture::deflateText(raw);
  EXPECT_EQ(inflateText(packed, 5000, &out), 0);
  EXPECT_EQ(inflateText(packed, 4999, &out), DIAG_FLATE_TOO_LARGE);
  // a bomb: 65 MiB of zeros in well under 100 KiB, past the fixed bound
  std::string bomb = fixture::deflateText(std::string(65u << 20, '\0'));
  ASSERT_LT(bomb.size(), 100000u);
  // SIZE_MAX as the caller's limit shows that the fixed bound holds even when the caller asks for
  // more.
  EXPECT_EQ(inflateText(bomb, SIZE_MAX, &out), DIAG_FLATE_TOO_LARGE);
}

TEST(FlateDecode, CorruptDataFailsAndTruncatedDataKeepsItsPrefix) {
  std::string raw = pattern(20000), out;
  std::string packed = fixture::deflateText(raw);
  std::string damaged = packed;
  // Starts at 2 to leave the two-byte zlib header whole, so the error has to come from the data
  // behind it.
  for (size_t i = 2; i < damaged.size(); i += 3) damaged[i] = char(damaged[i] ^ 0x5A);
  EXPECT_EQ(inflateText(damaged, MAX_INFLATED_STREAM, &out), DIAG_FLATE_CORRUPT);
  EXPECT_EQ(inflateText("not zlib at all", MAX_INFLATED_STREAM, &out), DIAG_FLATE_CORRUPT);

  // A cut stream counts as success here, although its checksum is gone. The length check below
  // keeps an empty result from passing as a prefix.
  EXPECT_EQ(inflateText(packed.substr(0, packed.size() / 2), MAX_INFLATED_STREAM, &out), 0);
  EXPECT_GT(out.size(), 0u);
  EXPECT_EQ(out, raw.substr(0, out.size()));
}

TEST(FlateDecode, NoMemoryIsReportedAtEveryAllocation) {
  std::string packed = fixture::deflateText(pattern(200000));
  for (long n = 1; n <= 6; ++n) {
    platform::failAllocationAfter(n);
    std::string out;
    int32_t status = inflateText(packed, MAX_INFLATED_STREAM, &out);
    platform::failAllocationAfter(0);
    // The failure may be set beyond the last allocation the call makes, so success is accepted
    // too. Failing the first one, below, must give the error.
    EXPECT_TRUE(status == DIAG_FLATE_NO_MEMORY || status == 0) << n;
  }
  platform::failAllocationAfter(1);
  std::string out;
  EXPECT_EQ(inflateText(packed, MAX_INFLATED_STREAM, &out), DIAG_FLATE_NO_MEMORY);
  platform::failAllocationAfter(0);
}

// undoPredictor rewrites the data in place, so it gets a copy and encoded stays as it was. As in
// inflateText, out is filled even when the status is an error.
int32_t undo(const PredictorParms& parms, const std::string& encoded, std::string* out) {
  DecodedData data;
  data.block.allocate(encoded.size());
  if (!encoded.empty()) std::memcpy(data.block.data(), encoded.data(), encoded.size());
  data.length = encoded.size();
  int32_t status = undoPredictor(parms, &data);
  out->assign(reinterpret_cast<const char*>(data.begin()), data.length);
  return status;
}

TEST(FlateDecode, PngPredictorsUndoEveryRowFilter) {
  struct Case {
    int64_t predictor, colors, bits, columns;
    int filter;  // -1: all five in turn
  } cases[] = {
      {10, 1, 8, 7, 0},  {11, 1, 8, 7, 1},   {12, 1, 8, 7, 2},  {13, 3, 8, 5, 3},
      {14, 3, 8, 5, 4},  {15, 1, 8, 7, -1},  {15, 4, 16, 3, -1}, {15, 1, 1, 20, -1},
      {12, 2, 4, 9, -1},
  };
  for (const Case& c : cases) {
    // Both sizes round up to whole bytes: 20 columns of 1 bit make a row of 27 / 8 = 3 bytes, and
    // the pixel distance is then 1 byte, not 0. Four colours of 16 bits give 8.
    size_t rowBytes = size_t((c.columns * c.colors * c.bits + 7) / 8);
    size_t pixelBytes = size_t((c.colors * c.bits + 7) / 8);
    // Eleven rows take the cycling filter through all five kinds twice and once more from the
    // start. The last case declares predictor 12 yet cycles too: the filter byte of each row
    // decides, not the declared number.
    std::string raw = pattern(rowBytes * 11);
    std::string decoded;
    PredictorParms parms{c.predictor, c.colors, c.bits, c.columns};
    ASSERT_EQ(undo(parms, fixture::pngEncode(raw, rowBytes, pixelBytes, c.filter), &decoded), 0) << c.predictor;
    EXPECT_EQ(decoded, raw) << c.predictor << " filter " << c.filter;
  }
  // a final partial row decodes as far as it goes
  std::string raw = pattern(7 * 3 + 4), decoded;
  PredictorParms parms{12, 1, 8, 7};
  // 25 bytes make three full rows and one of 4, and each of the four still has its filter byte, 29
  // in all.
  ASSERT_EQ(undo(parms, fixture::pngEncode(raw, 7, 1, 2), &decoded), 0);
  EXPECT_EQ(decoded, raw);
}

TEST(FlateDecode, TiffPredictorAddsTheSampleToTheLeft) {
  // 8 bits, 2 colours: rows of 3 pixels given as differences
  std::string encoded = {1, 2, 1, 1, 1, 1, 10, 20, 0, 0, char(0xFF), char(0xFF)};
  std::string decoded;
  ASSERT_EQ(undo(PredictorParms{2, 2, 8, 3}, encoded, &decoded), 0);
  // The second row starts again from 10 and 20 instead of adding to the 3 and 4 before it. 0xFF
  // adds 255 modulo 256, so 10 becomes 9 and 20 becomes 19.
  EXPECT_EQ(decoded, std::string({1, 2, 2, 3, 3, 4, 10, 20, 10, 20, 9, 19}));
  // 16 bits, carry from the low byte into the high byte
  encoded = {0, char(0xFF), 0, 1};
  ASSERT_EQ(undo(PredictorParms{2, 1, 16, 2}, encoded, &decoded), 0);
  // 0x00FF + 0x0001 = 0x0100, with the high byte first.
  EXPECT_EQ(decoded, std::string({0, char(0xFF), 1, 0}));
  // 4 bits: 1, +1, +1, +14 (wraps to 1)
  encoded = {0x11, char(0x1E)};
  ASSERT_EQ(undo(PredictorParms{2, 1, 4, 4}, encoded, &decoded), 0);
  // The high half of a byte is the earlier sample: 1, 2, 3 and 17 kept as 1 pack into 0x12 0x31.
  EXPECT_EQ(decoded, std::string({0x12, 0x31}));
}

TEST(FlateDecode, PredictorParametersOutsideTheStandardFail) {
  std::string data(16, '\0'), out;
  // Predictor 1 means none, so the bytes pass through unchanged.
  EXPECT_EQ(undo(PredictorParms{1, 1, 8, 1}, "abc", &out), 0);
  EXPECT_EQ(out, "abc");
  EXPECT_EQ(undo(PredictorParms{3, 1, 8, 1}, data, &out), DIAG_PREDICTOR_UNKNOWN);
  EXPECT_EQ(undo(PredictorParms{16, 1, 8, 1}, data, &out), DIAG_PREDICTOR_UNKNOWN);
  EXPECT_EQ(undo(PredictorParms{12, 1, 3, 1}, data, &out), DIAG_PREDICTOR_PARAMETERS);
  EXPECT_EQ(undo(PredictorParms{12, 0, 8, 1}, data, &out), DIAG_PREDICTOR_PARAMETERS);
  EXPECT_EQ(undo(PredictorParms{12, 1, 8, 0}, data, &out), DIAG_PREDICTOR_PARAMETERS);
  EXPECT_EQ(undo(PredictorParms{12, 1, 8, int64_t(1) << 40}, data, &out), DIAG_PREDICTOR_PARAMETERS);
  // These rows would take 256 * 16 * 2^24 bits, which is 2^33 bytes.
  EXPECT_EQ(undo(PredictorParms{12, 256, 16, int64_t(1) << 24}, data, &out), DIAG_PREDICTOR_PARAMETERS);
  // PNG defines row filters 0 to 4, so the leading 5 has no meaning.
  std::string badFilter = {5, 1, 2, 3};
  EXPECT_EQ(undo(PredictorParms{12, 1, 8, 3}, badFilter, &out), DIAG_PREDICTOR_ROW_FILTER);
}

}  // namespace
