// The identity of a file on POSIX: its device and inode.
#include <sys/stat.h>

#include "platform/platform.h"

namespace platform {

bool fileIdentity(const char* path, FileIdentity* identity) {
  struct stat st;
  if (::stat(path, &st) != 0) return false;
  identity->volume = static_cast<uint64_t>(st.st_dev);
  identity->index = static_cast<uint64_t>(st.st_ino);
  identity->length = static_cast<int64_t>(st.st_size);
  return true;
}

}  // namespace platform
