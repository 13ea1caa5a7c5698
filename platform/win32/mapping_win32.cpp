// The 32-bit build reads its sources: a mapping would take as much of the
// small address space as the block, and reading keeps one way of loading.
#include "platform/platform.h"

namespace platform {

void* mapFile(File, int64_t) { return nullptr; }
void unmapFile(void*, size_t) {}
bool makeMappingWritable(void*, size_t) { return false; }
bool mappedFileWasCut() { return false; }
bool mappedFileCutSeen() { return false; }

}  // namespace platform
