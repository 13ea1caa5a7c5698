// Why a file can't be read or replaced, on Windows, from what the other
// file calls tell.
#include <cstring>

#include "platform/path_text.h"
#include "platform/platform.h"

namespace platform {

PathProblem pathProblem(const char* path, bool writing) {
  // "\\.\nul" and the like: a device, never a file
  if (std::strncmp(path, "\\\\.\\", 4) == 0) return PATH_NOT_REGULAR;
  int kind = pathKind(path);
  if (!writing) {
    if (kind < 0) return PATH_MISSING;
    if (kind == 1) return PATH_NOT_REGULAR;
    return canOpenForReading(path) ? PATH_NO_PROBLEM : PATH_DENIED;
  }
  if (kind == 1) return PATH_NOT_REGULAR;
  if (kind == 0 && !outputPlaceIsWritable(path)) return PATH_READ_ONLY;
  size_t folderLength = namePartStart(path);
  if (folderLength == 0 || folderLength >= kPathBufferSize) return PATH_NO_PROBLEM;
  char folder[kPathBufferSize];
  std::memcpy(folder, path, folderLength);
  folder[folderLength] = 0;
  return pathKind(folder) == 1 ? PATH_NO_PROBLEM : PATH_FOLDER_MISSING;
}

}  // namespace platform
