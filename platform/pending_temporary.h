// The named temporary output that a second break deletes: shared by the
// files and break sides of each platform, never seen by the tool.
#ifndef ORVANE_PLATFORM_PENDING_TEMPORARY_H
#define ORVANE_PLATFORM_PENDING_TEMPORARY_H

namespace platform {

// The temporary file at path (nullptr: none) is the one to delete when the
// process is ended by a second break.
void notePendingTemporary(const char* path);
// The file at path is gone: when it was the one noted, none is left.
void dropPendingTemporary(const char* path);

}  // namespace platform

#endif
