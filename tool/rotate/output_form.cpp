#include "tool/rotate/output_form.h"

#include "platform/platform.h"
#include "shared/protocol.h"
#include "tool/link/file_note.h"
#include "tool/link/run_flags.h"
#include "tool/rotate/signed_source.h"
#include "tool/write/output_writer.h"
#include "tool/write/update_writer.h"

void beginEarlyUpdate(const WorkingSet& set, const char* outputPath, UpdateTarget* early) {
  if (updateSwitch && set.sourcePath && !platform::sameFile(set.sourcePath, outputPath))
    beginUpdateTarget(set, outputPath, early);
}

void beginEarlyOutput(const WorkingSet& set, const char* outputPath, LeadCopy* lead) {
  if (!updateSwitch) beginLeadCopy(set, outputPath, lead);
}

int writeChosenForm(WorkingSet* set, bool rebuilt, const char* outputPath, UpdateTarget* early, LeadCopy* lead) {
  const SignatureState signature = inspectSignatures(*set);
  // the full writer makes a file of its own
  if (signature != SOURCE_SIGNED && (!updateSwitch || rebuilt)) UpdateTarget::dropUpdateTarget(early);
  if (signature == SOURCE_CERTIFIED_NO_CHANGES) {
    noteFile(NOTE_CERTIFIED);
    return STATUS_SIGNED;
  }
  if (signature == SOURCE_SIGNED) {
    // a rebuilt table has no section an update could follow, and a rewrite breaks the signature
    if (rebuilt) {
      noteFile(NOTE_SIGNED_DAMAGED);
      return STATUS_SIGNED;
    }
    noteFile(NOTE_SIGNED_UPDATE);
    return writeUpdate(set, outputPath, early);
  }
  if (!updateSwitch) return writeOutput(set, outputPath, lead);
  if (rebuilt) {
    noteFile(NOTE_WRITTEN_IN_FULL);
    return writeOutput(set, outputPath);
  }
  return writeUpdate(set, outputPath, early);
}
