// The leading bytes of a large output that stand in the source as they are:
// begun as soon as the table is read, they are written into the output's
// temporary file at their own offsets on a thread of their own while the
// pages are walked and turned. A source whose pages sit in object streams
// keeps every plain object before its first object stream, and such a file
// is mostly that. The writer later checks each byte it would write there
// against the source and goes on from the first one that differs (an
// OutputStream's lead).
#ifndef ORVANE_WRITE_LEAD_COPY_H
#define ORVANE_WRITE_LEAD_COPY_H

#include <atomic>
#include <cstdint>

#include "platform/block.h"
#include "platform/platform.h"
#include "tool/workset/working_set.h"

struct LeadCopy {
  platform::File file;     // the output's temporary while the copy owns it
  platform::File target;   // the same file, written by the thread
  Block tempPath;          // its name; empty text for a file without one
  bool tempExists = false;
  const uint8_t* source = nullptr;  // the mapped image: the output's byte k is source[k]
  int64_t planned = 0;              // bytes the thread copies
  int64_t kept = 0;                 // bytes of it that the output keeps (settled by stopLeadCopyAt)
  std::atomic<int64_t> copied{0};
  std::atomic<bool> cancelled{false};
  bool failed = false;  // a write of the thread's failed: the rest is written by finishLeadCopy
  platform::Thread thread;
  bool running = false;  // started and not joined
  LeadCopy() = default;
  LeadCopy(const LeadCopy&) = delete;
  LeadCopy& operator=(const LeadCopy&) = delete;
  ~LeadCopy() { dropLeadCopy(this); }
  // Stop and join the thread, close and delete a temporary still held; nothing once dropped.
  static void dropLeadCopy(LeadCopy* lead);
};

// Begin the copy for a full output to outputPath, where the source is large,
// mapped, and keeps objects in object streams after a long plain prefix, and
// the temporary can be made; else nothing is begun (the writer makes its own).
void beginLeadCopy(const WorkingSet& set, const char* outputPath, LeadCopy* lead);
inline bool leadCopyBegun(const LeadCopy& lead) { return lead.file.isOpen() || lead.running; }
// The thread alone: source's first planned bytes into file, which the copy
// then holds; false when no thread could start.
bool startLeadCopy(LeadCopy* lead, platform::File file, const uint8_t* source, int64_t planned);

// The output keeps the copy's first `at` bytes: a copy that would go further
// stops after the piece under way. Does not wait.
void stopLeadCopyAt(LeadCopy* lead, int64_t at);
// Wait for the copy, write what it left of the kept bytes from the image,
// and set the file's position after them: false when a write failed.
bool finishLeadCopy(LeadCopy* lead);

#endif
