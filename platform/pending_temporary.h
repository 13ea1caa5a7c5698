// The named temporary outputs that a second break deletes: shared by the
// files and break sides of each platform, never seen by the tool. Files of a
// batch rotated side by side each have one.
#ifndef ORVANE_PLATFORM_PENDING_TEMPORARY_H
#define ORVANE_PLATFORM_PENDING_TEMPORARY_H

namespace platform {

// The temporary file at path is one to delete when the process is ended by
// a second break (nullptr: nothing new to note).
void notePendingTemporary(const char* path);
// The file at path is gone: it is no longer one to delete.
void dropPendingTemporary(const char* path);
// Call remove(path) for every temporary noted and not dropped; safe in a
// signal handler and on the system's handler thread (it only reads atomics
// and names written before they were published).
void removePendingTemporaries(void (*remove)(const char* path));

}  // namespace platform

#endif
