// The source's bytes into a new file from its mapping, and an update
// appended to a file in place.
#include <windows.h>

#include "platform/platform.h"

namespace platform {
namespace {

void cutBack(HANDLE handle, int64_t length) {
  LARGE_INTEGER at;
  at.QuadPart = length;
  if (SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) && SetEndOfFile(handle)) FlushFileBuffers(handle);
}

}  // namespace

bool copyFileBytes(File, File target, const void* bytes, int64_t length) {
  // the mapped source is written as it stands: CopyFileEx would make the output file itself
  return writeBytes(target, bytes, length);
}

AppendResult appendToFile(const char* path, int64_t expectedLength, const void* bytes, size_t length) {
  HANDLE handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return APPEND_FAILED;
  LARGE_INTEGER size;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size) || size.QuadPart != expectedLength) {
    CloseHandle(handle);
    return APPEND_CHANGED;
  }
  LARGE_INTEGER at;
  at.QuadPart = expectedLength;
  File file;
  file.handle = handle;
  bool ok = SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) && writeBytes(file, bytes, static_cast<int64_t>(length)) &&
            FlushFileBuffers(handle);
  if (!ok) cutBack(handle, expectedLength);
  if (!CloseHandle(handle)) ok = false;
  return ok ? APPEND_DONE : APPEND_FAILED;
}

}  // namespace platform
