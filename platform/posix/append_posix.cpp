// The source's bytes into a new file by the system's copy, and an update
// appended to a file in place.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/descriptor_posix.h"

namespace platform {
namespace {

// Cut back what an append left, on disk too: a failure can leave nothing more to do.
void cutBack(int fd, int64_t length) {
  if (ftruncate(fd, static_cast<off_t>(length)) == 0) fsync(fd);
}

}  // namespace

int64_t readBytesAt(File file, int64_t offset, void* buffer, int64_t size) {
  int64_t done = 0;
  char* out = static_cast<char*>(buffer);
  while (done < size) {
    const int64_t left = size - done;
    ssize_t n = pread(descriptor(file), out + done, static_cast<size_t>(left > (1 << 30) ? (1 << 30) : left),
                      static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += n;
  }
  return done;
}

bool writeBytesAt(File file, int64_t offset, const void* buffer, int64_t size) {
  const char* in = static_cast<const char*>(buffer);
  while (size > 0) {
    ssize_t n = pwrite(descriptor(file), in, static_cast<size_t>(size > (1 << 30) ? (1 << 30) : size),
                       static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    in += n;
    offset += n;
    size -= n;
  }
  return true;
}

bool setFilePosition(File file, int64_t offset) {
  return lseek(descriptor(file), static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

int64_t copyFileRange(File source, File target, int64_t from, int64_t length) {
  int64_t done = 0;
#ifdef __linux__
  loff_t inOffset = static_cast<loff_t>(from);
  loff_t outOffset = static_cast<loff_t>(from);
  while (done < length) {
    const int64_t left = length - done;
    const size_t chunk = static_cast<size_t>(left > (1 << 30) ? (1 << 30) : left);
    ssize_t n = copy_file_range(descriptor(source), &inOffset, descriptor(target), &outOffset, chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    // another file system, an old kernel or a file that shrank: the caller writes the rest
    if (n <= 0) break;
    done += n;
  }
#else
  (void)source;
  (void)target;
  (void)from;
  (void)length;
#endif
  return done;
}

AppendResult appendToFile(const char* path, int64_t expectedLength, const WriteSpan* spans, size_t count) {
  int fd = ::open(path, O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return APPEND_FAILED;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<int64_t>(st.st_size) != expectedLength) {
    ::close(fd);
    return APPEND_CHANGED;
  }
  File file;
  file.handle = handleOf(fd);
  int64_t at = expectedLength;
  bool ok = true;
  for (size_t k = 0; ok && k < count; at += static_cast<int64_t>(spans[k++].length))
    ok = writeBytesAt(file, at, spans[k].bytes, static_cast<int64_t>(spans[k].length));
  ok = ok && fsync(fd) == 0;
  if (!ok) cutBack(fd, expectedLength);
  if (::close(fd) != 0 && ok) {
    ok = false;
    // the close reported data lost: the old length is what stays
    int again = ::open(path, O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (again >= 0) {
      cutBack(again, expectedLength);
      ::close(again);
    }
  }
  return ok ? APPEND_DONE : APPEND_FAILED;
}

}  // namespace platform
