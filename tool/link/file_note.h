// A remark on the file just processed that its report prints on a line of
// its own: the form the output took, or why the file was refused.
#ifndef ORVANE_LINK_FILE_NOTE_H
#define ORVANE_LINK_FILE_NOTE_H

enum FileNote {
  NOTE_NONE = 0,
  NOTE_SIGNED_UPDATE,    // signed: written as an update so that the signatures stay valid
  NOTE_WRITTEN_IN_FULL,  // /i, but the file can't take an update: written in full
  NOTE_CERTIFIED,        // certified with no changes allowed: refused
  NOTE_SIGNED_DAMAGED    // signed, but it needs the rebuild: refused
};

void noteFile(FileNote note);
// The note of the file just processed, cleared for the next one.
FileNote takeFileNote();

#endif
