#include "tool/rotate/output_form.h"

#include "shared/protocol.h"
#include "tool/link/file_note.h"
#include "tool/link/run_flags.h"
#include "tool/rotate/signed_source.h"
#include "tool/write/output_writer.h"
#include "tool/write/update_writer.h"

int writeChosenForm(WorkingSet* set, bool rebuilt, const char* outputPath) {
  const SignatureState signature = inspectSignatures(*set);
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
    return writeUpdate(set, outputPath);
  }
  if (!updateSwitch) return writeOutput(set, outputPath);
  if (rebuilt) {
    noteFile(NOTE_WRITTEN_IN_FULL);
    return writeOutput(set, outputPath);
  }
  return writeUpdate(set, outputPath);
}
