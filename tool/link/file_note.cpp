#include "tool/link/file_note.h"

namespace {
// a file's own: files of a batch are rotated side by side
thread_local FileNote current = NOTE_NONE;
}

void noteFile(FileNote note) { current = note; }

FileNote takeFileNote() {
  FileNote note = current;
  current = NOTE_NONE;
  return note;
}
