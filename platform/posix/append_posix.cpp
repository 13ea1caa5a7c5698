// The source's bytes into a new file by the system's copy, and an update
// appended to a file in place.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/platform.h"

namespace platform {
namespace {

int descriptor(File file) { return static_cast<int>(reinterpret_cast<intptr_t>(file.handle)) - 1; }

// Cut back what an append left, on disk too: a failure can leave nothing more to do.
void cutBack(int fd, int64_t length) {
  if (ftruncate(fd, static_cast<off_t>(length)) == 0) fsync(fd);
}

}  // namespace

bool copyFileBytes(File source, File target, const void* bytes, int64_t length) {
  int64_t done = 0;
#ifdef __linux__
  const int from = descriptor(source);
  const int to = descriptor(target);
  loff_t inOffset = 0;
  while (source.isOpen() && done < length) {
    const int64_t left = length - done;
    const size_t chunk = static_cast<size_t>(left > (1 << 30) ? (1 << 30) : left);
    ssize_t n = copy_file_range(from, &inOffset, to, nullptr, chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    // another file system, an old kernel or a file that shrank: the rest is written from the bytes
    if (n <= 0) break;
    done += n;
  }
#else
  (void)source;
#endif
  return done >= length ||
         writeBytes(target, static_cast<const uint8_t*>(bytes) + done, length - done);
}

AppendResult appendToFile(const char* path, int64_t expectedLength, const void* bytes, size_t length) {
  int fd = ::open(path, O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return APPEND_FAILED;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<int64_t>(st.st_size) != expectedLength) {
    ::close(fd);
    return APPEND_CHANGED;
  }
  const char* in = static_cast<const char*>(bytes);
  size_t written = 0;
  bool ok = true;
  while (ok && written < length) {
    ssize_t n = pwrite(fd, in + written, length - written, static_cast<off_t>(expectedLength + static_cast<int64_t>(written)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else written += static_cast<size_t>(n);
  }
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
