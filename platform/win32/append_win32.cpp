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

int64_t readBytesAt(File file, int64_t offset, void* buffer, int64_t size) {
  int64_t done = 0;
  char* out = static_cast<char*>(buffer);
  while (done < size) {
    const int64_t left = size - done;
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset + done));
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset + done) >> 32);
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(file.handle), out + done, left > (1 << 24) ? (1 << 24) : static_cast<DWORD>(left),
                  &got, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

bool writeBytesAt(File file, int64_t offset, const void* buffer, int64_t size) {
  const char* in = static_cast<const char*>(buffer);
  while (size > 0) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD written = 0;
    if (!WriteFile(static_cast<HANDLE>(file.handle), in, size > (1 << 24) ? (1 << 24) : static_cast<DWORD>(size),
                   &written, &at) ||
        written == 0)
      return false;
    in += written;
    offset += written;
    size -= written;
  }
  return true;
}

bool setFilePosition(File file, int64_t offset) {
  LARGE_INTEGER at;
  at.QuadPart = offset;
  return SetFilePointerEx(static_cast<HANDLE>(file.handle), at, nullptr, FILE_BEGIN) != 0;
}

// A mapped copy: the range mapped on its own and written from the view, so
// that only the system touches its pages (a file cut short meanwhile fails
// the write instead of faulting here). CopyFileEx would make the output file
// itself, where the tool already has its temporary file open.
int64_t copyFileRange(File source, File target, int64_t from, int64_t length) {
  if (length <= 0) return 0;
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const int64_t aligned = from - from % static_cast<int64_t>(system.dwAllocationGranularity);
  HANDLE section = CreateFileMappingA(static_cast<HANDLE>(source.handle), nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!section) return 0;
  const uint64_t at = static_cast<uint64_t>(aligned);
  void* view = MapViewOfFile(section, FILE_MAP_READ, static_cast<DWORD>(at >> 32), static_cast<DWORD>(at),
                             static_cast<SIZE_T>(from - aligned + length));
  CloseHandle(section);
  if (!view) return 0;
  const bool written = writeBytesAt(target, from, static_cast<const uint8_t*>(view) + (from - aligned), length);
  UnmapViewOfFile(view);
  return written ? length : 0;
}

AppendResult appendToFile(const char* path, int64_t expectedLength, const WriteSpan* spans, size_t count) {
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
  bool ok = SetFilePointerEx(handle, at, nullptr, FILE_BEGIN);
  for (size_t k = 0; ok && k < count; ++k) ok = writeBytes(file, spans[k].bytes, static_cast<int64_t>(spans[k].length));
  ok = ok && FlushFileBuffers(handle);
  if (!ok) cutBack(handle, expectedLength);
  if (!CloseHandle(handle)) ok = false;
  return ok ? APPEND_DONE : APPEND_FAILED;
}

}  // namespace platform
