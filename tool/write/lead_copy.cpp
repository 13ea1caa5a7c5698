#include "tool/write/lead_copy.h"

#include <cstring>

#include "platform/path_text.h"

namespace {

constexpr size_t TEMPORARY_NAME_ROOM = 64;
// A source this large pays for the thread; below it the writer's own start is soon enough.
constexpr int64_t LEAD_FROM = int64_t(16) << 20;
// A prefix this long at least before the first object stream.
constexpr int64_t LEAD_LEAST = int64_t(8) << 20;
// Pieces written from the mapping: a copy called off ends soon.
constexpr int64_t PIECE = int64_t(1) << 20;

// Where the first object stream stands, which the output writes anew when a
// page in it turns: the plain objects before it come out as they are. 0 for
// a table without compressed objects, whose pages stand among the plain ones.
int64_t plainPrefixLength(const XrefTable& xref, int64_t length) {
  const size_t count = xref.entries.count();
  int64_t lowest = length;
  int64_t lastStream = -1;
  bool compressed = false;
  for (size_t i = 0; i < count; ++i) {
    const XrefEntry& entry = xref.entries[i];
    if (entry.kind != XREF_COMPRESSED || entry.offset == lastStream) continue;
    lastStream = entry.offset;
    compressed = true;
    if (entry.offset <= 0 || static_cast<size_t>(entry.offset) >= count) continue;
    const XrefEntry& stream = xref.entries[static_cast<size_t>(entry.offset)];
    if (stream.kind == XREF_IN_USE && stream.offset >= 0 && stream.offset < lowest) lowest = stream.offset;
  }
  return compressed ? lowest : 0;
}

void copyLead(void* context) {
  LeadCopy* lead = static_cast<LeadCopy*>(context);
  int64_t at = 0;
  while (at < lead->planned && !lead->cancelled.load(std::memory_order_relaxed)) {
    const int64_t part = lead->planned - at < PIECE ? lead->planned - at : PIECE;
    // a failed piece (a full disk, a source cut short) is left to finishLeadCopy
    if (!platform::writeBytesAt(lead->target, at, lead->source + at, part)) return;
    at += part;
    lead->copied.store(at, std::memory_order_release);
  }
}

}  // namespace

void LeadCopy::dropLeadCopy(LeadCopy* lead) {
  lead->cancelled.store(true);
  if (lead->running) platform::joinThread(&lead->thread);
  lead->running = false;
  if (lead->file.isOpen()) platform::closeFile(&lead->file);
  if (lead->tempExists) platform::deleteFile(reinterpret_cast<const char*>(lead->tempPath.data()));
  lead->tempExists = false;
  lead->target = platform::File();
}

void beginLeadCopy(const WorkingSet& set, const char* outputPath, LeadCopy* lead) {
  LeadCopy::dropLeadCopy(lead);
  const SourceImage& image = set.source;
  // a classic table's pages stand among the plain objects
  if (!set.xref.fromStreams || !image.block.isMapped() || image.length() < LEAD_FROM ||
      std::memcmp(image.begin(), "%PDF-", 5) != 0)
    return;
  const int64_t planned = plainPrefixLength(set.xref, image.length());
  if (planned < LEAD_LEAST) return;
  const size_t pathLength = std::strlen(outputPath);
  // whatever fails here fails again in the writer, which answers for it
  if (!fitsPathLimit(outputPath, pathLength) || !platform::outputPlaceIsWritable(outputPath) ||
      !lead->tempPath.allocate(pathLength + TEMPORARY_NAME_ROOM))
    return;
  char* tempPath = reinterpret_cast<char*>(lead->tempPath.data());
  tempPath[0] = 0;
  platform::File file;
  if (!platform::createTemporaryBeside(outputPath, tempPath, lead->tempPath.size(), &file)) return;
  lead->tempExists = tempPath[0] != 0;
  platform::reserveFileSpace(file, image.length());
  if (!startLeadCopy(lead, file, image.begin(), planned)) LeadCopy::dropLeadCopy(lead);
}

bool startLeadCopy(LeadCopy* lead, platform::File file, const uint8_t* source, int64_t planned) {
  lead->file = file;
  lead->target = file;
  lead->source = source;
  lead->planned = planned;
  lead->kept = planned;
  lead->copied.store(0);
  lead->cancelled.store(false);
  lead->running = platform::startThread(&lead->thread, copyLead, lead);
  return lead->running;
}

void stopLeadCopyAt(LeadCopy* lead, int64_t at) {
  if (at >= lead->planned) return;
  lead->kept = at < 0 ? 0 : at;
  lead->cancelled.store(true);
}

bool finishLeadCopy(LeadCopy* lead) {
  if (lead->running) platform::joinThread(&lead->thread);
  lead->running = false;
  const int64_t copied = lead->copied.load(std::memory_order_acquire);
  bool written = true;
  if (copied < lead->kept)
    written = platform::writeBytesAt(lead->target, copied, lead->source + copied, lead->kept - copied);
  return platform::setFilePosition(lead->target, lead->kept) && written;
}
