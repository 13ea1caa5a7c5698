// The identity of a file on Windows: its volume's serial number and its file
// index, which every name of the file shares (case, short names, links).
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/wide_text.h"

namespace platform {

bool fileIdentity(const char* path, FileIdentity* identity) {
  // no access asked: the file may be open elsewhere or unreadable; folders need backup semantics
  HANDLE handle = CreateFileW(WidePath(path).text, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!known) return false;
  identity->volume = info.dwVolumeSerialNumber;
  identity->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity->length = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  return true;
}

}  // namespace platform
