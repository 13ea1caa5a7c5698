// Any bytes as a classic source file: the rebuild's scan, the writer's
// object ends, the whole rotation (in full and as an update, into a new file
// and in place) and the page report must end with a status,
// never outside the image, and leave no temporary file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tool/link/run_flags.h"
#include "tool/pdfread/object_end.h"
#include "tool/repair/rebuild.h"
#include "tool/rotate/rotate_file.h"

namespace {

std::string folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/orvane-rotate-fuzz-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  folder = pattern;
  if (chdir(pattern) != 0) std::abort();
  displayFlag = false;
  // encrypted files go the whole way too (/e); the others are the same either way
  keepEncryption = true;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // the scanners straight on the bytes, from every "obj" of the first few
  const uint8_t* end = data + size;
  int probes = 0;
  for (const uint8_t* p = data; p + 3 <= end && probes < 16; ++p) {
    if (std::memcmp(p, "obj", 3) != 0) continue;
    ++probes;
    const uint8_t* from = p >= data + 4 ? p - 4 : data;
    findWrittenObjectEnd(from, end);
    const uint8_t* header = nullptr;
    if (findObjectHeader(from, end, &header) == 0) {
      ObjectExtent extent;
      findObjectEnd(header, end, &extent);
    }
  }
  SourceImage image;
  if (image.block.allocate(size)) {
    if (size) std::memcpy(image.block.data(), data, size);
    rebuildCrossReference(&image);
  }

  const std::string source = folder + "/in.pdf";
  FILE* file = std::fopen(source.c_str(), "wb");
  if (!file) std::abort();
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
  static const char tokens[] = "/p1,3-\0/r90\0/p2\0/r270";
  static const int32_t offsets[] = {0, 7, 11, 15};
  // every other input as an update (/i), every fourth appended to the source itself: one rotation per input
  updateSwitch = size % 2 == 1;
  const std::string output = size % 4 == 3 ? source : folder + "/out.pdf";
  rotateFile(source.c_str(), output.c_str(), tokens, offsets, 4);
  updateSwitch = false;
  // the boxes that a list by shape and the report read; the report writes nothing
  static const char report[] = "/plandscape,r1\0/a90\0/l";
  static const int32_t reportOffsets[] = {0, 15, 20};
  rotateFile(source.c_str(), nullptr, report, reportOffsets, 3);
  std::remove((folder + "/out.pdf").c_str());
  return 0;
}
