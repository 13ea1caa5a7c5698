#include "tool/pdfread/source_image.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "shared/protocol.h"
#include "tool/link/run_flags.h"
#include "tool/pdfread/scan.h"

namespace {
// Below this a read costs less than setting up a mapping.
constexpr int64_t MAP_FROM_LENGTH = 1 << 20;
}  // namespace

bool loadSourceImage(const char* path, SourceImage* image) {
  image->block.release();
  platform::File file;
  if (!platform::openForReading(path, &file)) {
    lastStatus = STATUS_CANT_READ;
    return false;
  }
  int64_t length = platform::fileLength(file);
  if (length < 0) {
    platform::closeFile(&file);
    lastStatus = STATUS_CANT_READ;
    return false;
  }
  // a build whose addresses can't span the file refuses it rather than wrap
  if (static_cast<uint64_t>(length) > static_cast<uint64_t>(PTRDIFF_MAX) ||
      static_cast<uint64_t>(length) > static_cast<uint64_t>(SIZE_MAX)) {
    platform::closeFile(&file);
    lastStatus = STATUS_ERROR;
    return false;
  }
  // a large source is mapped rather than copied; a cut-short file is told
  // apart at the end of the run (platform::mappedFileWasCut)
  platform::mappedFileWasCut();
  if (length >= MAP_FROM_LENGTH) {
    // an update (/i) reads the table and the pages only, not every page of the file
    if (void* mapped = platform::mapFile(file, length, !updateSwitch)) {
      platform::closeFile(&file);
      image->block.adoptMapping(mapped, static_cast<size_t>(length));
      lastStatus = 0;
      return true;
    }
  }
  if (!image->block.allocate(static_cast<size_t>(length))) {
    platform::closeFile(&file);
    lastStatus = STATUS_ERROR;
    return false;
  }
  int64_t got = length == 0 ? 0 : platform::readBytes(file, image->block.data(), length);
  platform::closeFile(&file);
  if (got != length) {
    image->block.release();
    lastStatus = STATUS_CANT_READ;
    return false;
  }
  lastStatus = 0;
  return true;
}

namespace {

// Marks for every block of a mapped image, each set to mark; false for an image not mapped.
bool blockMarks(const SourceImage& image, uint8_t mark, Block* marks) {
  if (!image.block.isMapped() || image.length() <= 0) return false;
  const size_t blocks = (static_cast<size_t>(image.length()) + platform::MAPPED_BLOCK - 1) / platform::MAPPED_BLOCK;
  if (!marks->allocate(blocks)) return false;
  std::memset(marks->data(), mark, blocks);
  return true;
}

}  // namespace

void populateWholeImage(const SourceImage& image) {
  Block marks;
  if (blockMarks(image, 1, &marks)) platform::populateMarkedBlocks(image.begin(), marks.data());
}

void populateObjectBlocks(const SourceImage& image, const XrefTable& table) {
  Block marks;
  if (!blockMarks(image, 0, &marks)) return;
  for (size_t i = 0; i < table.entries.count(); ++i) {
    const XrefEntry& entry = table.entries[i];
    if (entry.kind == XREF_COMPRESSED) return;
    if (entry.kind == XREF_IN_USE && entry.offset >= 0 && entry.offset < image.length())
      marks.data()[static_cast<size_t>(entry.offset) / platform::MAPPED_BLOCK] = 1;
  }
  platform::populateMarkedBlocks(image.begin(), marks.data());
}

bool loadSourceImageFromBytes(const uint8_t* bytes, size_t length, SourceImage* image) {
  if (!image->block.allocate(length)) {
    lastStatus = STATUS_ERROR;
    return false;
  }
  if (length) std::memcpy(image->block.data(), bytes, length);
  lastStatus = 0;
  return true;
}
