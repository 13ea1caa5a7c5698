// Any bytes as a source file, through the whole rotation of one file: the
// cross-reference streams, object streams, predictors and the rebuild of
// damaged modern files must end with a status, never outside a buffer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tool/link/run_flags.h"
#include "tool/pdfread/flate_decode.h"
#include "tool/pdfread/xref_stream.h"
#include "tool/rotate/rotate_file.h"

namespace {

std::string folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/orvane-modern-fuzz-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  folder = pattern;
  if (chdir(pattern) != 0) std::abort();  // the stop file is looked for here
  displayFlag = false;
  // encrypted files go the whole way too (/e); the others are the same either way
  keepEncryption = true;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // the stream helpers straight on the bytes
  DecodedData decoded;
  if (inflateData(data, size, 1 << 20, &decoded) == 0 && size > 0) {
    PredictorParms parms;
    parms.predictor = 10 + data[0] % 6;
    parms.columns = 1 + data[size - 1] % 9;
    undoPredictor(parms, &decoded);
  }
  XrefTable table;
  TrailerRefs refs;
  XrefStreamSection section;
  readXrefStreamSection(data, data + size, 0, size % 2 == 0, &table, &refs, &section);

  const std::string source = folder + "/in.pdf";
  FILE* file = std::fopen(source.c_str(), "wb");
  if (!file) std::abort();
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
  static const char tokens[] = "/p1-2\0/r90\0/p2-\0/r180";
  static const int32_t offsets[] = {0, 6, 11, 16};
  rotateFile(source.c_str(), (folder + "/out.pdf").c_str(), tokens, offsets, 4);
  return 0;
}
