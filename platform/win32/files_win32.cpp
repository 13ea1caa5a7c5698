// Files, folders and paths on Windows: UTF-8 texts of the tool, UTF-16 calls.
#include <windows.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/pending_temporary.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace {

HANDLE handleOf(File file) { return static_cast<HANDLE>(file.handle); }

const DWORD kChunk = 1u << 24;

}  // namespace

bool openForReading(const char* path, File* file) {
  HANDLE handle = CreateFileW(WidePath(path).text, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // only files on disk: "CON" would wait for console input, a pipe for a writer
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return false;
  }
  file->handle = handle;
  return true;
}

int64_t fileLength(File file) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handleOf(file), &size)) return -1;
  return static_cast<int64_t>(size.QuadPart);
}

int64_t readBytes(File file, void* buffer, int64_t size) {
  int64_t done = 0;
  char* out = static_cast<char*>(buffer);
  while (done < size) {
    DWORD chunk = size - done > kChunk ? kChunk : static_cast<DWORD>(size - done);
    DWORD got = 0;
    if (!ReadFile(handleOf(file), out + done, chunk, &got, nullptr)) return -1;
    if (got == 0) break;
    done += got;
  }
  return done;
}

bool writeBytes(File file, const void* buffer, int64_t size) {
  const char* in = static_cast<const char*>(buffer);
  while (size > 0) {
    DWORD chunk = size > kChunk ? kChunk : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handleOf(file), in, chunk, &written, nullptr) || written == 0) return false;
    in += written;
    size -= written;
  }
  return true;
}

bool writeSpans(File file, const WriteSpan* spans, size_t count) {
  // small pieces are gathered into one write of up to a megabyte, large ones
  // go as they are: each WriteFile costs a round through the system (and
  // through Wine's server), so fewer and larger writes save more than the copy
  constexpr size_t GATHER = 1024 * 1024;
  static thread_local char gathered[GATHER];
  size_t used = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t length = spans[i].length;
    if (used + length > GATHER) {
      if (used && !writeBytes(file, gathered, static_cast<int64_t>(used))) return false;
      used = 0;
    }
    if (length >= GATHER) {
      if (!writeBytes(file, spans[i].bytes, static_cast<int64_t>(length))) return false;
    } else if (length) {
      std::memcpy(gathered + used, spans[i].bytes, length);
      used += length;
    }
  }
  return !used || writeBytes(file, gathered, static_cast<int64_t>(used));
}

// The writes find their room as they go.
bool reserveFileSpace(File, int64_t) { return false; }
bool releaseUnusedSpace(File, int64_t) { return true; }

bool closeFile(File* file) {
  if (!file->isOpen()) return true;
  BOOL closed = CloseHandle(handleOf(*file));
  file->handle = nullptr;
  return closed != 0;
}

bool createTemporaryBeside(const char* finalPath, char* tempPath, size_t tempPathSize, File* file) {
  // the folder part of finalPath, stepping over two-byte characters
  size_t folderLength = 0;
  for (size_t i = 0; finalPath[i];) {
    if (finalPath[i] == '\\' || finalPath[i] == '/' || finalPath[i] == ':') folderLength = i + 1;
    i += static_cast<size_t>(characterLength(finalPath + i));
  }
  // named as GetTempFileNameW would name it, in a folder of any length the tool takes
  const char* folder = folderLength ? finalPath : ".\\";
  if (!folderLength) folderLength = 2;
  const size_t nameRoom = sizeof "orv0000.tmp";
  if (folderLength + nameRoom > tempPathSize) return false;
  std::memcpy(tempPath, folder, folderLength);
  DWORD first = (GetTickCount() ^ (GetCurrentProcessId() << 4)) & 0xFFFF;
  for (DWORD k = 0; k <= 0xFFFF; ++k) {
    DWORD unique = (first + k) & 0xFFFF;
    if (unique == 0) continue;
    char* name = tempPath + folderLength;
    std::memcpy(name, "orv0000.tmp", nameRoom);
    for (int digit = 0; digit < 4; ++digit) name[6 - digit] = "0123456789ABCDEF"[(unique >> (4 * digit)) & 0xF];
    // a name that did not exist; sharing delete: a second Ctrl+C deletes the file while it is open
    HANDLE handle = CreateFileW(WidePath(tempPath).text, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      notePendingTemporary(tempPath);
      file->handle = handle;
      return true;
    }
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  tempPath[0] = 0;
  return false;
}

namespace {

volatile LONG flushesFail = 0;
volatile LONG flushes = 0;

bool flushHandle(HANDLE handle) {
  InterlockedIncrement(&flushes);
  if (flushesFail) return false;
  return FlushFileBuffers(handle) != 0;
}

}  // namespace

bool commitTemporary(File* file, char* tempPath, const char* finalPath, bool durable) {
  if (!outputPlaceIsWritable(finalPath)) return false;
  if (durable && !flushHandle(handleOf(*file))) return false;
  if (!closeFile(file)) return false;
  // write-through: the move is on disk when it returns
  DWORD flags = MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0);
  if (MoveFileExW(WidePath(tempPath).text, WidePath(finalPath).text, flags) == 0) return false;
  dropPendingTemporary(tempPath);
  tempPath[0] = 0;
  return true;
}

bool outputPlaceIsWritable(const char* path) {
  WidePath wide(path);
  DWORD attributes = GetFileAttributesW(wide.text);
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return false;
  // "NUL", "CON" or "COM1.pdf": a device answers attributes too
  HANDLE handle = CreateFileW(wide.text, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return true;
  bool onDisk = GetFileType(handle) == FILE_TYPE_DISK;
  CloseHandle(handle);
  return onDisk;
}

bool sameFile(const char* pathA, const char* pathB) {
  BY_HANDLE_FILE_INFORMATION info[2];
  const char* paths[2] = {pathA, pathB};
  for (int k = 0; k < 2; ++k) {
    HANDLE handle = CreateFileW(WidePath(paths[k]).text, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BOOL known = GetFileInformationByHandle(handle, &info[k]);
    CloseHandle(handle);
    if (!known) return false;
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

bool deleteFile(const char* path) {
  dropPendingTemporary(path);
  return DeleteFileW(WidePath(path).text) != 0;
}

void failFlushes(bool fail) {
  flushesFail = fail ? 1 : 0;
  flushes = 0;
}

long flushCalls() { return flushes; }

bool canOpenForReading(const char* path) {
  File file;
  if (!openForReading(path, &file)) return false;
  closeFile(&file);
  return true;
}

int pathKind(const char* path) {
  DWORD attributes = GetFileAttributesW(WidePath(path).text);
  if (attributes == INVALID_FILE_ATTRIBUTES) return -1;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

long fullPathName(const char* path, char* out, size_t outSize) {
  if (outSize == 0 || outSize > 0x7FFFFFFF) return -1;
  WidePath wide(path);
  static wchar_t full[WIDE_PATH_CHARS];
  DWORD length = wide.ok ? GetFullPathNameW(wide.text, WIDE_PATH_CHARS, full, nullptr) : 0;
  if (length == 0 || length >= WIDE_PATH_CHARS) return -1;
  return toUtf8(full, out, outSize);
}

long currentFolder(char* out, size_t outSize) {
  if (outSize == 0 || outSize > 0x7FFFFFFF) return -1;
  wchar_t folder[WIDE_PATH_CHARS];
  DWORD length = GetCurrentDirectoryW(WIDE_PATH_CHARS, folder);
  if (length == 0 || length >= WIDE_PATH_CHARS) return -1;
  return toUtf8(folder, out, outSize);
}

bool pathLimitCountsCharacters() { return true; }

size_t maximumPathLength() { return MAX_PATH - 1; }

long searchDirectory(const char* pattern, MatchVisitor visit, void* context) {
  // searched in UTF-16: a name the code page can't spell keeps its
  // characters, and "?" and "*" are only those of the pattern itself
  WidePath widePattern(pattern);
  WIN32_FIND_DATAW data;
  HANDLE search = INVALID_HANDLE_VALUE;
  if (widePattern.ok) search = FindFirstFileW(widePattern.text, &data);
  if (search == INVALID_HANDLE_VALUE) {
    // "folder\" names the folder itself, which the search alone never finds
    bool endsInSeparator = false;
    for (size_t i = 0; pattern[i]; i += static_cast<size_t>(characterLength(pattern + i)))
      endsInSeparator = (pattern[i] == '\\' || pattern[i] == '/') && pattern[i + 1] == 0;
    if (endsInSeparator && pathKind(pattern) == 1) {
      visit(context, ".");
      return 1;
    }
    return 0;
  }
  // up to three UTF-8 bytes for each of MAX_PATH UTF-16 characters
  char name[3 * MAX_PATH + 1];
  long count = 0;
  do {
    ++count;
    toUtf8(data.cFileName, name, sizeof name);
    if (!visit(context, name)) break;
  } while (FindNextFileW(search, &data));
  FindClose(search);
  return count;
}

}  // namespace platform
