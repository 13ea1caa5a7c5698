// The output as an incremental update: the source's bytes unchanged, then
// the turned pages, the page copies and the information dictionary as
// objects of their own, and a cross-reference section for exactly these
// objects whose /Prev names the source's newest one.
#ifndef ORVANE_WRITE_UPDATE_WRITER_H
#define ORVANE_WRITE_UPDATE_WRITER_H

#include "platform/block.h"
#include "platform/platform.h"
#include "tool/workset/working_set.h"

// The new file of an update, begun as soon as the source is read: the
// temporary file beside the output and the copy of the source into it, made
// by the system on a thread of its own while the pages are read and turned.
struct UpdateTarget {
  int status = -1;  // -1 not begun; 0 begun; else the status its beginning failed with
  Block tempPath;
  platform::File file;
  platform::File source;
  platform::FileCopy copy;
  ~UpdateTarget() { dropUpdateTarget(this); }
  static void dropUpdateTarget(UpdateTarget* target);
};

// A target that no update will fill (its source needs the rebuild): its
// copy stops after the piece under way, the target goes when it is dropped.
void abandonUpdateTarget(UpdateTarget* target);

// Begin the target for an output that goes to a new file (not the source itself).
void beginUpdateTarget(const WorkingSet& set, const char* outputPath, UpdateTarget* target);

// Answers 0, 8 (the source was cut short while it was read), 9 (the output
// can't be created or written), 10 or 100 (stopped). Into a new file the
// source is copied by the system's copy call and the update follows; an
// output that is the source itself gets the update appended in place, cut
// back to the old length on any failure. On every answer but 0 outputPath
// is as it was.
// target: one begun ahead for outputPath, or nullptr.
int writeUpdate(WorkingSet* set, const char* outputPath, UpdateTarget* target);

#endif
