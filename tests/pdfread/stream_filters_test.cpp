// The filter chain: each filter on known data, chains in both orders, the
// parameters, and what damaged or oversized data answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool/pdfread/stream_filters.h"

namespace {

// Decodes data through filter chains given as dictionary text and compares the bytes or the
// failure code. decode parses the /Filter and /DecodeParms values into a FilterChain and then runs
// the data through it under a size limit; the status it returns comes from whichever step failed.
// Input is either fixed bytes or made by the helpers deflated, hexOf and lzwEncode, which have to
// be applied in the reverse of the order the chain names. The last test starts from a whole stream
// object instead.
const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

struct Decoded {
  int32_t status;
  std::string bytes;
};

// Decode data through the chain that the texts of /Filter and /DecodeParms name.
Decoded decode(const std::string& filter, const std::string& parms, const std::string& data,
               size_t limit = 1 << 20) {
  // both values in one buffer, as they stand in a dictionary
  std::string dict = filter + " " + parms;
  const uint8_t* end = bytesOf(dict) + dict.size();
  FilterChain chain;
  // An empty text stands for a missing key and is passed as nullptr. The parameters begin one byte
  // after the filter text, behind the joining space.
  int32_t status = readFilterChain(filter.empty() ? nullptr : bytesOf(dict),
                                   parms.empty() ? nullptr : bytesOf(dict) + filter.size() + 1, end, &chain);
  if (status != 0) return {status, ""};
  DecodedData out;
  status = decodeFilterChain(chain, bytesOf(data), data.size(), limit, &out);
  return {status, status == 0 ? std::string(reinterpret_cast<const char*>(out.begin()), out.length) : ""};
}

std::string deflated(const std::string& s) {
  DecodedData out;
  EXPECT_EQ(deflateData(bytesOf(s), s.size(), &out), 0);
  return std::string(reinterpret_cast<const char*>(out.begin()), out.length);
}

std::string hexOf(const std::string& s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // The bytes are taken as unsigned, since a negative char would give a negative index into
  // digits.
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out + ">";
}

// The PDF reference's example of LZW, "-----A---B" with EarlyChange 1.
const std::string LZW_EXAMPLE("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9);

TEST(StreamFilters, EachFilterDecodesKnownData) {
  // In the run length case, 2 copies the next three bytes, 0xFD (253) repeats x 257 - 253 = 4
  // times, and 0x80 ends the data, so "zz" is ignored. An odd last hex digit is filled up with 0:
  // "414" gives 41 and 40, "A@".
  struct Case {
    const char* name;
    std::string filter, parms, data, expected;
  } cases[] = {
      {"no filter", "", "", "BT ET", "BT ET"},
      {"flate", "/FlateDecode", "", deflated("0 0 m 10 10 l S"), "0 0 m 10 10 l S"},
      {"flate abbreviated", "/Fl", "", deflated("q Q"), "q Q"},
      {"lzw", "/LZWDecode", "", LZW_EXAMPLE, "-----A---B"},
      {"ascii85", "/ASCII85Decode", "", "9jqo^BlbD-BleB1DJ+*+F(f,q~>", "Man is distinguished"},
      {"ascii85 zero group and short tail", "/A85", "", "<~z9jqo^F*2M7~>", std::string(4, '\0') + "Man sure"},
      {"ascii85 without its end mark", "/A85", "", "9jqo^", "Man "},
      {"asciihex", "/ASCIIHexDecode", "", "42 54\n0a3>", "BT\n0"},
      {"asciihex odd digit", "/AHx", "", "414", "A@"},
      {"runlength", "/RunLengthDecode", "", std::string("\x02" "abc" "\xFD" "x" "\x80" "zz", 9), "abcxxxx"},
      {"runlength cut short keeps", "/RL", "", std::string("\x05" "ab", 3), "ab"},
      {"null filter", "null", "", "raw", "raw"},
      {"empty array", "[ ]", "", "raw", "raw"},
  };
  for (const Case& c : cases) {
    Decoded d = decode(c.filter, c.parms, c.data);
    EXPECT_EQ(d.status, 0) << c.name;
    EXPECT_EQ(d.bytes, c.expected) << c.name;
  }
}

// A plain LZW encoder of this test's own, with codes growing early or late.
std::string lzwEncode(const std::string& input, int early) {
  // The index is the code: 0 to 255 are the single bytes, 256 clears the table, 257 ends the data,
  // and new strings start at 258.
  std::vector<std::string> table;
  std::string out;
  uint32_t bits = 0;
  int count = 0, width = 9;
  auto emit = [&](int code) {
    // Codes are packed with the high bit first. At most 7 bits wait here before a code of up to 12
    // is added, so the waiting bits fit in 32; older bits may fall off the top.
    bits = bits << width | uint32_t(code);
    count += width;
    while (count >= 8) {
      out += char((bits >> (count - 8)) & 0xFF);
      count -= 8;
    }
  };
  auto reset = [&]() {
    // Slots 256 and 257 stay empty strings, which never equal the non-empty string searched for in
    // the loop.
    table.assign(258, "");
    for (int i = 0; i < 256; ++i) table[i] = std::string(1, char(i));
    width = 9;
  };
  reset();
  emit(256);
  std::string w;
  for (char c : input) {
    std::string wc = w + c;
    bool found = false;
    for (const std::string& entry : table)
      if (entry == wc) found = true;
    if (found) {
      w = wc;
      continue;
    }
    for (size_t i = 0; i < table.size(); ++i)
      if (table[i] == w) emit(int(i));
    // No second clear code is sent, so the input must keep the table within the 4096 codes that 12
    // bits can name.
    table.push_back(wc);
    // the reader's table is one entry behind when it reads the next code
    int next = int(table.size()) - 1;
    // With early 1 the width becomes 10 once the table holds 512 entries (511 + 1), with early 0
    // one entry later. The largest limit is tested first, since a larger value passes the smaller
    // tests as well.
    if (next + early >= 2048) width = 12;
    else if (next + early >= 1024) width = 11;
    else if (next + early >= 512) width = 10;
    w = std::string(1, c);
  }
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i] == w) emit(int(i));
  emit(257);
  // The last bits are moved to the top of their byte and filled up with zeros.
  if (count) out += char((bits << (8 - count)) & 0xFF);
  return out;
}

TEST(StreamFilters, LzwWidensItsCodesEarlyOrLateAsEarlyChangeSays) {
  std::string text;
  // The changing numbers keep adding new strings, so the codes grow past 9 bits and the two
  // settings differ.
  for (int i = 0; i < 700; ++i) text += "BT /F" + std::to_string(i % 37) + " 12 Tf (" + std::to_string(i * 7919) + ") Tj ET\n";
  Decoded early = decode("/LZWDecode", "", lzwEncode(text, 1));
  EXPECT_EQ(early.status, 0);
  EXPECT_EQ(early.bytes, text);
  Decoded late = decode("/LZWDecode", "<< /EarlyChange 0 >>", lzwEncode(text, 0));
  EXPECT_EQ(late.status, 0);
  EXPECT_EQ(late.bytes, text);
  // read with the other width the codes go wrong from the first widening on
  EXPECT_FALSE(decode("/LZWDecode", "", lzwEncode(text, 0)).bytes == text);
}

TEST(StreamFilters, ChainsUndoTheirFiltersInOrderWithTheirOwnParameters) {
  const std::string text = "q 1 0 0 1 72 72 cm BT /F1 12 Tf (chain) Tj ET Q";
  Decoded twoSteps = decode("[/AHx /Fl]", "", hexOf(deflated(text)));
  EXPECT_EQ(twoSteps.status, 0);
  EXPECT_EQ(twoSteps.bytes, text);
  // The parameters pair with the filters by position, so the two nulls are needed to bring
  // EarlyChange to the third one.
  Decoded three = decode("[/AHx /AHx /LZW]", "[null null << /EarlyChange 0 >>]", hexOf(hexOf(lzwEncode(text, 0))));
  EXPECT_EQ(three.status, 0);
  EXPECT_EQ(three.bytes, text);

  // PNG Up rows of 3 columns behind Flate, the parameters in an array of one
  const std::string rows("\x02" "abc" "\x02" "\x01\x01\x01", 8);
  // Each row starts with a tag byte that is dropped, so 8 bytes become 6. The second row adds 1 to
  // each byte of the row above: abc becomes bcd.
  Decoded png = decode("[/FlateDecode]", "[<< /Predictor 12 /Columns 3 >>]", deflated(rows));
  EXPECT_EQ(png.status, 0);
  EXPECT_EQ(png.bytes, "abcbcd");
  // Predictor 2 adds the byte to the left and starts anew with each row: 10, 10+1, 11+1, then 20,
  // 20+2, 22+2 in hex.
  Decoded tiff = decode("/LZW", "<< /Predictor 2 /Columns 3 >>", lzwEncode(std::string("\x10\x01\x01\x20\x02\x02", 6), 1));
  EXPECT_EQ(tiff.status, 0);
  EXPECT_EQ(tiff.bytes, std::string("\x10\x11\x12\x20\x22\x24", 6));
}

TEST(StreamFilters, DamagedUnknownAndOversizedDataFailWithTheirCodes) {
  // The LZW case holds the 9-bit codes 256, 65 and 300, while the table ends far below 300.
  // "s8W-!" is the largest group that fits in 32 bits, so the quote in place of "!" overflows. In
  // the run length case 0x81 repeats 257 - 129 = 128 times, and two runs make 256, over the limit
  // of 200.
  struct Case {
    const char* name;
    std::string filter, parms, data;
    size_t limit;
    int32_t status;
  } cases[] = {
      {"image filter", "/DCTDecode", "", "\xFF\xD8", 1 << 20, DIAG_FILTER_UNSUPPORTED},
      {"unknown in a chain", "[/Fl /JBIG2Decode]", "", "", 1 << 20, DIAG_FILTER_UNSUPPORTED},
      {"indirect filter", "5 0 R", "", "", 1 << 20, DIAG_FILTER_CHAIN},
      {"not a name", "(Fl)", "", "", 1 << 20, DIAG_FILTER_CHAIN},
      {"unclosed array", "[/Fl", "", "", 1 << 20, DIAG_FILTER_CHAIN},
      {"more parameters than filters", "[/Fl]", "[null null]", "", 1 << 20, DIAG_FILTER_CHAIN},
      {"parameter not a number", "/Fl", "<< /Columns /x >>", "", 1 << 20, DIAG_FILTER_CHAIN},
      {"too long a chain", "[/AHx /AHx /AHx /AHx /AHx /AHx /AHx /AHx /AHx]", "", "", 1 << 20, DIAG_FILTER_CHAIN},
      {"hex with a letter beyond f", "/AHx", "", "4g>", 1 << 20, DIAG_FILTER_CORRUPT},
      {"ascii85 out of range", "/A85", "", "s8W-\"", 1 << 20, DIAG_FILTER_CORRUPT},
      {"ascii85 lone last character", "/A85", "", "9jqo^B~>", 1 << 20, DIAG_FILTER_CORRUPT},
      {"lzw code beyond the table", "/LZW", "", "\x80\x10\x65\x80", 1 << 20, DIAG_FILTER_CORRUPT},
      {"flate corrupt", "/Fl", "", "not zlib at all", 1 << 20, DIAG_FLATE_CORRUPT},
      {"runlength beyond the limit", "/RL", "", "\x81x\x81x", 200, DIAG_FLATE_TOO_LARGE},
      {"hex beyond the limit", "/AHx", "", "414243", 2, DIAG_FLATE_TOO_LARGE},
      {"flate bomb", "/Fl", "", deflated(std::string(100000, ' ')), 4096, DIAG_FLATE_TOO_LARGE},
      {"lzw bomb", "/LZW", "", lzwEncode(std::string(20000, 'a'), 1), 1000, DIAG_FLATE_TOO_LARGE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.filter, c.parms, c.data, c.limit).status, c.status) << c.name;
  }
}

TEST(StreamFilters, LzwCutShortKeepsWhatWasDecoded) {
  // Five bytes are 40 bits: the codes 256, 45, 258 and 258, then 4 bits that make no code. They
  // decode to "-", "--" and "--", so running out of data without the end code is no failure.
  std::string cut = LZW_EXAMPLE.substr(0, 5);
  Decoded d = decode("/LZWDecode", "", cut);
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(d.bytes, std::string("-----A---B").substr(0, d.bytes.size()));
  EXPECT_GT(d.bytes.size(), 3u);
}

TEST(StreamFilters, StreamDictionaryNamesTheChain) {
  const std::string text = "BT (x) Tj ET";
  // The hex data is 25 bytes long, so /Length 99 reaches past the end of the object, and the
  // stream must open all the same.
  std::string object = "<< /Length 99 /Filter [/ASCIIHexDecode] >>\nstream\n" + hexOf(text) + "\nendstream";
  StreamObject stream;
  ASSERT_EQ(openStreamObject(bytesOf(object), bytesOf(object) + object.size(), -1, &stream), 0);
  DecodedData out;
  ASSERT_EQ(decodeStreamFilters(stream, 1 << 20, &out), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.begin()), out.length), text);
}

}  // namespace
