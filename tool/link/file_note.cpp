#include "tool/link/file_note.h"

namespace {
FileNote current = NOTE_NONE;
}

void noteFile(FileNote note) { current = note; }

FileNote takeFileNote() {
  FileNote note = current;
  current = NOTE_NONE;
  return note;
}
