// Files, folders and paths on POSIX.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <atomic>

#include "platform/platform.h"
#include "platform/pending_temporary.h"
#include "platform/posix/descriptor_posix.h"
#include "platform/posix/pages_posix.h"

namespace platform {
namespace {


// Match a name against a pattern of "*" and "?", case-sensitive; a leading
// "." must be matched by a "." as in the shell. "?" takes one character and
// "*" whole characters, as characterLength steps them.
bool matchName(const char* pattern, const char* name) {
  if (name[0] == '.' && pattern[0] != '.') return false;
  const char* starPattern = nullptr;
  const char* starName = nullptr;
  while (*name) {
    if (*pattern == '*') {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern == '?') {
      ++pattern;
      name += characterLength(name);
    } else if (*pattern == *name) {
      ++pattern;
      ++name;
    } else if (starPattern) {
      pattern = starPattern;
      starName += characterLength(starName);
      name = starName;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == 0;
}

}  // namespace

bool openForReading(const char* path, File* file) {
  // without O_NONBLOCK a FIFO would block the open until a writer comes
  int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  // only regular files: a folder, a FIFO or a device is no file to read whole
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // O_NONBLOCK is the only status flag the open set
  fcntl(fd, F_SETFL, 0);
  file->handle = handleOf(fd);
  return true;
}

int64_t fileLength(File file) {
  struct stat st;
  if (fstat(descriptor(file), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int64_t readBytes(File file, void* buffer, int64_t size) {
  int64_t done = 0;
  char* out = static_cast<char*>(buffer);
  while (done < size) {
    size_t chunk = static_cast<size_t>(size - done > (1 << 30) ? (1 << 30) : size - done);
    ssize_t n = ::read(descriptor(file), out + done, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

bool writeBytes(File file, const void* buffer, int64_t size) {
  const char* in = static_cast<const char*>(buffer);
  while (size > 0) {
    size_t chunk = static_cast<size_t>(size > (1 << 30) ? (1 << 30) : size);
    ssize_t n = ::write(descriptor(file), in, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    in += n;
    size -= n;
  }
  return true;
}

namespace {

constexpr size_t SPANS_PER_CALL = 1024;  // IOV_MAX on Linux

// The pages of the pieces read once here, so that a mapped source cut short
// meanwhile gets its zero pages before the system copies from it (the
// system's own copy would only fail).
void touchSpans(const WriteSpan* spans, size_t count) {
  for (size_t i = 0; i < count; ++i) touchPages(spans[i].bytes, spans[i].length);
}

}  // namespace

bool writeSpans(File file, const WriteSpan* spans, size_t count) {
  struct iovec pieces[SPANS_PER_CALL];
  size_t done = 0;     // spans written whole
  size_t skipped = 0;  // bytes of spans[done] already written
  bool touched = false;
  while (done < count) {
    size_t n = 0, asked = 0;
    for (size_t i = done; i < count && n < SPANS_PER_CALL; ++i, ++n) {
      size_t skip = i == done ? skipped : 0;
      pieces[n].iov_base = const_cast<uint8_t*>(static_cast<const uint8_t*>(spans[i].bytes) + skip);
      pieces[n].iov_len = spans[i].length - skip;
      asked += pieces[n].iov_len;
    }
    ssize_t written = ::writev(descriptor(file), pieces, static_cast<int>(n));
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EFAULT && !touched) {
        touched = true;
        touchSpans(spans + done, count - done);
        continue;
      }
      return false;
    }
    if (written == 0 && asked > 0) return false;
    size_t left = static_cast<size_t>(written);
    while (done < count && left >= spans[done].length - skipped) {
      left -= spans[done].length - skipped;
      skipped = 0;
      ++done;
    }
    if (done < count) skipped += left;
  }
  return true;
}

bool reserveFileSpace(File file, int64_t length) {
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
  return length > 0 && fallocate(descriptor(file), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) == 0;
#else
  (void)file;
  (void)length;
  return false;
#endif
}

bool releaseUnusedSpace(File file, int64_t length) {
  // cutting to the length it has frees the blocks reserved past its end
  return ftruncate(descriptor(file), static_cast<off_t>(length)) == 0;
}

bool closeFile(File* file) {
  if (!file->isOpen()) return true;
  int rc = ::close(descriptor(*file));
  file->handle = nullptr;
  return rc == 0;
}

namespace {

std::atomic<bool> flushesFail{false};
std::atomic<long> flushes{0};

bool flushDescriptor(int fd) {
  flushes.fetch_add(1);
  if (flushesFail.load()) return false;
  return fsync(fd) == 0;
}

// Length of the folder part of path, its last separator included.
size_t folderPartLength(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? static_cast<size_t>(slash - path) + 1 : 0;
}

// The folder of path as a text of its own: "." for a bare name.
bool folderOf(const char* path, char* out, size_t outSize) {
  size_t length = folderPartLength(path);
  if (length == 0) {
    if (outSize < 2) return false;
    std::memcpy(out, ".", 2);
    return true;
  }
  if (length >= outSize) return false;
  std::memcpy(out, path, length);
  out[length] = 0;
  return true;
}

bool flushFolderOf(const char* path) {
  char folder[PATH_MAX];
  if (!folderOf(path, folder, sizeof folder)) return false;
  int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool flushed = flushDescriptor(fd);
  ::close(fd);
  return flushed;
}

// finalPath's folder followed by ".orvane-" and six letters of its own.
void temporaryName(const char* finalPath, char* out) {
  static std::atomic<unsigned> counter{0};
  size_t folderLength = folderPartLength(finalPath);
  std::memcpy(out, finalPath, folderLength);
  unsigned mixed = (static_cast<unsigned>(getpid()) * 2654435761u) ^ (++counter * 40503u) ^
                   static_cast<unsigned>(time(nullptr));
  std::snprintf(out + folderLength, 16, ".orvane-%06x", mixed & 0xFFFFFFu);
}

#ifdef O_TMPFILE
// A name for the open anonymous file fd: by the descriptor itself (its opener
// on recent kernels, a privileged process on any), else through its /proc
// link, which any user may follow but costs a walk through /proc.
bool linkAnonymous(int fd, const char* name) {
  if (linkat(fd, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  char procLink[64];
  std::snprintf(procLink, sizeof procLink, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, procLink, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0;
}

// An anonymous file is used only when it can be linked in at the end.
bool anonymousCanBeLinked(int fd) {
  if (geteuid() == 0) return true;
  char procLink[64];
  std::snprintf(procLink, sizeof procLink, "/proc/self/fd/%d", fd);
  struct stat st;
  return ::stat(procLink, &st) == 0;
}
#endif

// A file replaced in place keeps its permission bits, and its owner and group
// as far as this user may give them; a new name keeps the new file's mode.
void keepModeOfReplaced(int fd, const char* finalPath) {
  struct stat st;
  if (::lstat(finalPath, &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (fchown(fd, st.st_uid, st.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
    // another user's file or a group this user is not in: the new file stays this user's
  }
  fchmod(fd, st.st_mode & 0777);
}

}  // namespace

bool createTemporaryBeside(const char* finalPath, char* tempPath, size_t tempPathSize, File* file) {
  size_t folderLength = folderPartLength(finalPath);
  static const char suffix[] = ".orvane-XXXXXX";
  if (folderLength + 64 > tempPathSize) return false;
#ifdef O_TMPFILE
  if (folderOf(finalPath, tempPath, tempPathSize)) {
    // the mode is a new file's usual one: 0666 under the umask
    int fd = ::open(tempPath, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0 && anonymousCanBeLinked(fd)) {
      tempPath[0] = 0;
      file->handle = handleOf(fd);
      return true;
    }
    // a file system without anonymous files: a named one as before
    if (fd >= 0) ::close(fd);
  }
#endif
  std::memcpy(tempPath, finalPath, folderLength);
  std::memcpy(tempPath + folderLength, suffix, sizeof suffix);
  int fd = mkstemp(tempPath);
  if (fd < 0) return false;
  notePendingTemporary(tempPath);
  // mkstemp makes the file private; give it the usual mode of a new file
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  file->handle = handleOf(fd);
  return true;
}

bool commitTemporary(File* file, char* tempPath, const char* finalPath, bool durable) {
#ifdef O_TMPFILE
  // a new name: nothing there to check or take the mode of, and the link alone
  // finds that out (a batch links its outputs one after another)
  if (tempPath[0] == 0 && !durable && linkAnonymous(descriptor(*file), finalPath)) return closeFile(file);
#endif
  if (!outputPlaceIsWritable(finalPath)) return false;
  keepModeOfReplaced(descriptor(*file), finalPath);
  if (durable && !flushDescriptor(descriptor(*file))) return false;
#ifdef O_TMPFILE
  if (tempPath[0] == 0) {
    // a link can't replace: a fresh name beside, then the rename
    bool linked = false;
    for (int attempt = 0; attempt < 100 && !linked; ++attempt) {
      temporaryName(finalPath, tempPath);
      linked = linkAnonymous(descriptor(*file), tempPath);
      if (!linked && errno != EEXIST) break;
    }
    if (!linked) {
      tempPath[0] = 0;
      return false;
    }
    notePendingTemporary(tempPath);
  }
#endif
  if (!closeFile(file)) return false;
  // the temporary name's entry is on disk before the rename needs it
  if (durable && !flushFolderOf(finalPath)) return false;
  if (::rename(tempPath, finalPath) != 0) return false;
  dropPendingTemporary(tempPath);
  tempPath[0] = 0;
  return !durable || flushFolderOf(finalPath);
}

bool outputPlaceIsWritable(const char* path) {
  struct stat st;
  // nothing there, or a place the rename itself will refuse
  if (::lstat(path, &st) != 0) return true;
  // a link is replaced only where it leads to a regular file or to nothing:
  // one to /dev/stdout or a pipe stands for something that is no file
  if (S_ISLNK(st.st_mode)) return ::stat(path, &st) != 0 ? errno == ENOENT : S_ISREG(st.st_mode);
  if (!S_ISREG(st.st_mode)) return false;
  // access() grants root every file: the permission bits say what is read-only
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && access(path, W_OK) == 0;
}

PathProblem pathProblem(const char* path, bool writing) {
  struct stat st;
  if (!writing) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? PATH_MISSING : PATH_DENIED;
    bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular ? PATH_NO_PROBLEM : PATH_NOT_REGULAR;
  }
  if (::lstat(path, &st) == 0) {
    if (S_ISLNK(st.st_mode) && !(::stat(path, &st) == 0 ? S_ISREG(st.st_mode) : errno == ENOENT))
      return PATH_LINK_TO_NO_FILE;
    if (::stat(path, &st) == 0) {
      if (!S_ISREG(st.st_mode)) return PATH_NOT_REGULAR;
      if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return PATH_READ_ONLY;
      if (access(path, W_OK) != 0) return PATH_DENIED;
    }
  }
  char folder[PATH_MAX];
  if (!folderOf(path, folder, sizeof folder)) return PATH_NO_PROBLEM;
  if (::stat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) return PATH_FOLDER_MISSING;
  return access(folder, W_OK | X_OK) == 0 ? PATH_NO_PROBLEM : PATH_DENIED;
}

bool standardStreamsAsFiles() { return true; }

bool makePrivateFolder(char* out, size_t outSize) {
  const char* base = std::getenv("TMPDIR");
  if (!base || !*base) base = "/tmp";
  int length = std::snprintf(out, outSize, "%s/orvane-XXXXXX", base);
  return length > 0 && static_cast<size_t>(length) < outSize && mkdtemp(out) != nullptr;
}

bool removeEmptyFolder(const char* path) { return ::rmdir(path) == 0; }

namespace {

// Every byte from one descriptor to the other, through a buffer of a megabyte.
bool copyDescriptor(int from, int to) {
  constexpr size_t CHUNK = 1 << 20;
  char* buffer = static_cast<char*>(allocateBlock(CHUNK));
  if (!buffer) return false;
  bool copied = true;
  for (;;) {
    ssize_t n = ::read(from, buffer, CHUNK);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      copied = n == 0;
      break;
    }
    File out;
    out.handle = handleOf(to);
    if (!writeBytes(out, buffer, n)) {
      copied = false;
      break;
    }
  }
  releaseBlock(buffer);
  return copied;
}

}  // namespace

bool copyStandardInputTo(const char* path) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool copied = copyDescriptor(0, fd);
  return ::close(fd) == 0 && copied;
}

bool copyToStandardOutput(const char* path) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::fflush(stdout);
  bool copied = copyDescriptor(fd, 1);
  ::close(fd);
  return copied;
}

bool sameFile(const char* pathA, const char* pathB) {
  struct stat a, b;
  return ::stat(pathA, &a) == 0 && ::stat(pathB, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool deleteFile(const char* path) {
  dropPendingTemporary(path);
  return ::unlink(path) == 0;
}

void failFlushes(bool fail) {
  flushesFail = fail;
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
  struct stat st;
  if (::stat(path, &st) != 0) return -1;
  return S_ISDIR(st.st_mode) ? 1 : 0;
}

long currentFolder(char* out, size_t outSize) {
  if (!getcwd(out, outSize)) return -1;
  return static_cast<long>(std::strlen(out));
}

bool pathLimitCountsCharacters() { return false; }

size_t maximumPathLength() { return PATH_MAX - 1; }

long fullPathName(const char* path, char* out, size_t outSize) {
  // lexical, as GetFullPathNameA: the path need not exist
  char joined[PATH_MAX * 2];
  size_t length = 0;
  if (path[0] != '/') {
    if (!getcwd(joined, PATH_MAX)) return -1;
    length = std::strlen(joined);
    joined[length++] = '/';
  }
  size_t pathLength = std::strlen(path);
  if (length + pathLength + 1 > sizeof joined) return -1;
  std::memcpy(joined + length, path, pathLength + 1);
  // normalise: drop empty and "." segments, let ".." remove the one before
  size_t written = 0;
  const char* cursor = joined;
  while (*cursor) {
    while (*cursor == '/') ++cursor;
    const char* segment = cursor;
    while (*cursor && *cursor != '/') ++cursor;
    size_t segmentLength = static_cast<size_t>(cursor - segment);
    if (segmentLength == 0 || (segmentLength == 1 && segment[0] == '.')) continue;
    if (segmentLength == 2 && segment[0] == '.' && segment[1] == '.') {
      while (written > 0 && joined[written - 1] != '/') --written;
      if (written > 0) --written;
      continue;
    }
    if (written + 1 + segmentLength + 1 > outSize) return -1;
    out[written++] = '/';
    std::memmove(out + written, segment, segmentLength);
    written += segmentLength;
  }
  if (written == 0) {
    if (outSize < 2) return -1;
    out[written++] = '/';
  }
  out[written] = 0;
  return static_cast<long>(written);
}

long searchDirectory(const char* pattern, MatchVisitor visit, void* context) {
  const char* slash = std::strrchr(pattern, '/');
  const char* namePattern = slash ? slash + 1 : pattern;
  if (!std::strpbrk(namePattern, "*?")) {
    struct stat st;
    if (*namePattern == 0 || ::stat(pattern, &st) != 0) {
      // "folder/" names the folder itself
      if (*namePattern == 0 && slash && ::stat(pattern, &st) == 0) {
        visit(context, ".");
        return 1;
      }
      return 0;
    }
    visit(context, namePattern);
    return 1;
  }
  char folder[PATH_MAX];
  if (slash) {
    size_t n = static_cast<size_t>(slash - pattern);
    if (n >= sizeof folder) return 0;
    std::memcpy(folder, pattern, n);
    folder[n] = 0;
    if (n == 0) std::strcpy(folder, "/");
  } else {
    std::strcpy(folder, ".");
  }
  DIR* dir = opendir(folder);
  if (!dir) return 0;
  long count = 0;
  while (struct dirent* entry = readdir(dir)) {
    if (!matchName(namePattern, entry->d_name)) continue;
    ++count;
    if (!visit(context, entry->d_name)) break;
  }
  closedir(dir);
  return count;
}

}  // namespace platform
