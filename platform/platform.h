// The tool's only door to the operating system. Everything here has a Win32
// implementation (platform/win32) and a POSIX one (platform/posix); nothing
// else of the tool includes an OS header.
#ifndef ORVANE_PLATFORM_PLATFORM_H
#define ORVANE_PLATFORM_PLATFORM_H

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform {

// ---- language and text --------------------------------------------------

// True when the user's default language is Japanese (Windows: language id
// 0x0411; POSIX: the first set of LC_ALL, LC_MESSAGES, LANG begins with "ja").
bool userLanguageIsJapanese();

// True when path texts are Shift-JIS, so that lead bytes 0x81-0x9F and
// 0xE0-0xFC begin a two-byte character that must be stepped over whole.
// Never on Windows, where path texts are UTF-8 and the calls UTF-16.
bool pathCodePageIsShiftJis();

// Windows: argc and argv become the command line as the system holds it
// (UTF-16) in UTF-8 texts, so that no name loses a character to the code
// page. POSIX: they stay as they are.
void takeSystemArguments(int* argc, char*** argv);

// The byte that separates folders in a path: '\\' on Windows, '/' on POSIX.
char pathSeparator();

// Length of the character that starts at text[0]: 2 for a Shift-JIS lead byte
// followed by a non-NUL byte when paths are Shift-JIS; on Windows, and on
// POSIX with UTF-8 names, the length of a well-formed UTF-8 sequence;
// otherwise 1.
int characterLength(const char* text);

// Write bytes of the system's own texts (Shift-JIS, code page 932) to
// standard output. Windows shows them on a console in UTF-16 and writes them
// as they are to a file or pipe; POSIX converts them to the locale's
// character set unless that is Shift-JIS or the conversion fails.
void consoleWrite(const char* text, size_t length);
// Write a path text. POSIX: unchanged. Windows: in UTF-16 on a console, else
// in the ANSI code page when that spells it, else as its UTF-8.
void consoleWritePath(const char* text, size_t length);
void consoleFlush();
// The same two for failures, their reasons and warnings: standard error on
// POSIX (standard output flushed first, so that a terminal shows both in
// their order), standard output on Windows, where the console is one.
void consoleWriteError(const char* text, size_t length);
void consoleWritePathError(const char* text, size_t length);
// From now on every text goes where the errors go: standard output carries
// an output file ("-").
void consoleToErrorStream();
// Console output of the calling thread handed to sink(context, ...) instead
// of written, in the order written, with the function it came through; nullptr
// writes it again. A flush of such a thread does nothing.
enum ConsoleKind : int { CONSOLE_TEXT = 1, CONSOLE_PATH, CONSOLE_ERROR_TEXT, CONSOLE_ERROR_PATH };
typedef void (*ConsoleSink)(void* context, const char* text, size_t length, ConsoleKind kind);
void redirectConsole(ConsoleSink sink, void* context);

// ---- memory --------------------------------------------------------------

// Fixed blocks. allocateBlock answers nullptr when no memory is left, or when
// a test made this call fail (failAllocationAfter).
void* allocateBlock(size_t size);
void releaseBlock(void* block);

// Test hook: the n-th call of allocateBlock from now on fails (n >= 1);
// n = 0 turns injection off. allocationCalls counts calls since the last reset.
void failAllocationAfter(long n);
long allocationCalls();

// ---- files ---------------------------------------------------------------

// An open file; invalid when handle is null.
struct File {
  void* handle = nullptr;
  bool isOpen() const { return handle != nullptr; }
};

// Open an existing regular file (no folder, device or pipe) for reading as
// raw bytes, sharing read and write with other processes.
bool openForReading(const char* path, File* file);
// Length of an open file in bytes, or -1.
int64_t fileLength(File file);
// Read up to size bytes; answers the number read, or -1 on failure.
int64_t readBytes(File file, void* buffer, int64_t size);
// The same from offset on, the file's own position left as it is.
int64_t readBytesAt(File file, int64_t offset, void* buffer, int64_t size);
// Write all bytes; false when not every byte was written.
bool writeBytes(File file, const void* buffer, int64_t size);
// The same at offset, the file's own position left as it is (Windows: moved).
bool writeBytesAt(File file, int64_t offset, const void* buffer, int64_t size);
// Move the file's own position, where writeBytes and writeSpans go on, to offset.
bool setFilePosition(File file, int64_t offset);
// Write the pieces one after another, in as few calls as the system allows;
// false when not every byte was written.
struct WriteSpan {
  const void* bytes;
  size_t length;
};
bool writeSpans(File file, const WriteSpan* spans, size_t count);
// Set aside room for about length bytes about to be written, the file's
// length unchanged: the system then finds the room once instead of piece by
// piece. False when it can't (the writes find room as they go).
bool reserveFileSpace(File file, int64_t length);
// Give back what a reservation set aside beyond the length bytes written.
bool releaseUnusedSpace(File file, int64_t length);
// Close; false when the close reported a failure (buffered data lost).
bool closeFile(File* file);

// Map the whole of an open file (length bytes, more than 0) into memory,
// read-only, or nullptr when this platform or file does not allow it (the
// caller then reads the file instead). unmapFile releases the mapping.
// populate: threads of its own bring every page in while the caller reads
// (a caller that reads a few places only leaves it off).
void* mapFile(File file, int64_t length, bool populate = true);
// For a mapping made without populate: threads of its own bring in the pages
// of the blocks whose marks are set (one byte a block of MAPPED_BLOCK bytes,
// the marks copied), while the caller reads.
constexpr size_t MAPPED_BLOCK = size_t(64) << 10;
void populateMarkedBlocks(const void* base, const uint8_t* marks);
void unmapFile(void* base, size_t length);
// Let the tool write into a mapping from byte `from` on; the writes stay
// private to the process, and the pages before from are read as before.
bool makeMappingWritable(void* base, size_t length, size_t from = 0);
// The pages of a read-only mapping from its beginning up to length bytes are
// no longer needed: a thread of the platform's gives their memory back
// meanwhile, so that its release at the end is short. A page read again comes
// back from the file. Nothing for the part of a mapping made writable (its
// pages hold the only copy of what was written) or where the system can't.
void releaseMappingUpTo(const void* base, size_t length);
// True when a mapped file was cut short by another program while mapped, so
// that bytes read from the mapping were not the file's (they read as zero).
// Asking clears the sign.
bool mappedFileWasCut();
// The same sign, left as it is: cheap enough for every step of a loop.
bool mappedFileCutSeen();
// From now on the calling thread, and the threads it starts, see the sign of
// the files they map themselves alone: a file rotated beside other files is
// refused for its own cut only.
void separateMappingSign();

// Create a new, empty temporary file in the folder of finalPath and open it
// for writing. Where the file system allows (Linux), the file has no name
// until it is committed, so that even a killed run leaves nothing, and
// tempPath is empty; otherwise its path (a name that did not exist before)
// goes to tempPath. tempPath needs room for the folder and 64 bytes.
bool createTemporaryBeside(const char* finalPath, char* tempPath, size_t tempPathSize, File* file);
// Put the complete temporary file in finalPath's place, replacing what is
// there as a name (a symbolic link is replaced, not followed), and close it.
// durable: the file and then its folder are flushed to disk before the
// replacement, so that a crash leaves either the old file or the new one.
// Refuses a place that outputPlaceIsWritable refuses. On failure tempPath
// names what is left to delete (empty: nothing) and the file may be open.
bool commitTemporary(File* file, char* tempPath, const char* finalPath, bool durable);
// True when an output may go to path: nothing is there, a symbolic link, or
// a regular file that this user may write and that is not read-only (no
// write permission at all: even an administrator's run leaves it). A device,
// FIFO, socket or folder is never replaced.
bool outputPlaceIsWritable(const char* path);
// True when both paths name one existing file (the same file, not equal texts).
bool sameFile(const char* pathA, const char* pathB);
bool deleteFile(const char* path);
// True when the file exists and can be opened for reading.
bool canOpenForReading(const char* path);

// Test hook: every flush to disk of commitTemporary fails (true) or works;
// flushCalls counts the flushes since the last call of failFlushes.
void failFlushes(bool fail);
long flushCalls();

// Copy bytes from..from+length of the open file source to the same place of
// target, by the system's own copy (Linux: copy_file_range, which clones the
// extents where the file system can; Windows: written from a view of the
// range mapped for the call). Answers how many bytes it
// copied: fewer, down to none, where the system has no such call or the two
// files' systems don't allow it, and the caller writes the rest.
int64_t copyFileRange(File source, File target, int64_t from, int64_t length);

// The outcome of appendToFile.
enum AppendResult {
  APPEND_DONE = 0,
  APPEND_CHANGED = 1,  // the file is no longer expectedLength long: nothing written
  APPEND_FAILED = 2    // open, write or flush failed: the file is cut back to expectedLength
};
// Append the spans' bytes, in order, to the existing regular file at path,
// which must be expectedLength bytes long: written in one piece after the old
// end and flushed to disk; on any failure the file is cut back to expectedLength.
AppendResult appendToFile(const char* path, int64_t expectedLength, const WriteSpan* spans, size_t count);

// Why a file can't be read (writing false) or be replaced by an output
// (writing true), as far as the system tells: what the reason lines name.
enum PathProblem {
  PATH_NO_PROBLEM,
  PATH_MISSING,
  PATH_DENIED,
  PATH_NOT_REGULAR,
  PATH_FOLDER_MISSING,
  PATH_READ_ONLY,
  PATH_LINK_TO_NO_FILE
};
PathProblem pathProblem(const char* path, bool writing);

// "-" for standard input as a source and standard output as an output:
// POSIX only (Windows keeps "-" an ignored switch, its console one stream).
bool standardStreamsAsFiles();
// A new folder of this process's own in the system's temporary folder
// (TMPDIR, else /tmp), its path into out; false when none can be made.
bool makePrivateFolder(char* out, size_t outSize);
bool removeEmptyFolder(const char* path);
// Standard input, read to its end, into a new file at path; false on a
// read or write failure.
bool copyStandardInputTo(const char* path);
// The bytes of the file at path to standard output; false when not all went.
bool copyToStandardOutput(const char* path);

// 1 a folder, 0 something else, -1 nothing at that path.
int pathKind(const char* path);

// What makes a file the same file whatever name reaches it: device and inode
// on POSIX, volume and file index on Windows; with the file's length then.
struct FileIdentity {
  uint64_t volume;
  uint64_t index;
  int64_t length;
};
// False when nothing is at path or the system can't tell.
bool fileIdentity(const char* path, FileIdentity* identity);

// Full path of a path text; answers its length, or -1 when it does not fit
// in outSize bytes (terminator included) or can't be formed.
long fullPathName(const char* path, char* out, size_t outSize);

// The current folder; answers its length, or -1 when it does not fit.
long currentFolder(char* out, size_t outSize);

// True when the platform's path limit counts characters (Windows: MAX_PATH
// characters, one or two bytes each in the code page), false when it counts
// bytes (POSIX: PATH_MAX).
bool pathLimitCountsCharacters();

// The longest path text this platform can open (without the terminator), in
// characters or bytes as pathLimitCountsCharacters says.
size_t maximumPathLength();

// Directory search for a pattern whose file-name part may hold "*" and "?".
// Calls visit(context, name) for every matching entry, in directory order,
// with the entry's name alone (no folder); stops early when visit answers
// false. A pattern that ends in a separator and names a folder visits "."
// once, for the folder itself. Answers the number of entries visited.
typedef bool (*MatchVisitor)(void* context, const char* name);
long searchDirectory(const char* pattern, MatchVisitor visit, void* context);

// ---- break requests --------------------------------------------------------

// From now on an interrupt (Ctrl+C), SIGTERM and SIGHUP (Windows: Ctrl+C,
// Ctrl+Break and the console's close) only note a request to stop, which the
// run's stop polls see; a second one ends the process at once with 100,
// after deleting the named temporary output.
void watchBreakSignals();
// True once such a request arrived.
bool breakRequested();

// ---- threads ---------------------------------------------------------------

// A thread of the process that runs run(context) until it returns.
struct Thread {
  uintptr_t id = 0;
  bool running = false;
};
// Start a thread; false, with nothing started, when the system refuses one
// (the caller then does the work itself). stackSize 0: the platform's small
// stack for jobs; a thread that runs a whole file's rotation asks for more.
bool startThread(Thread* thread, void (*run)(void* context), void* context, size_t stackSize = 0);
// Wait until the thread has returned; nothing for a thread not started.
void joinThread(Thread* thread);
// A counting semaphore between threads.
struct Semaphore {
  void* handle = nullptr;
};
// False when the system has none to give.
bool createSemaphore(Semaphore* semaphore, int initialCount);
void postSemaphore(Semaphore* semaphore);
void waitSemaphore(Semaphore* semaphore);
void destroySemaphore(Semaphore* semaphore);

// A whole file copied to target on a thread of its own, in pieces so that
// it can be called off between two: by copyFileRange where the system can,
// else by reading and writing. Neither needs the source's mapping, and each
// write goes to its offset: the caller may write past length meanwhile.
struct FileCopy {
  File source;
  File target;
  int64_t length = 0;
  int64_t copied = 0;  // bytes copied so far
  Thread thread;
  bool started = false;
  bool joined = false;
  std::atomic<bool> cancelled{false};
};
void startFileCopy(FileCopy* copy, File source, File target, int64_t length);
// Wait for the copy (made here when no thread could start); true when every byte went.
bool finishFileCopy(FileCopy* copy);
// Call off the rest of the copy and wait for the thread.
void cancelFileCopy(FileCopy* copy);
// Call off the rest without waiting: the thread ends after the piece it is
// copying, and cancelFileCopy waits for it.
void stopFileCopySoon(FileCopy* copy);

// The processors the process may run on, at least 1.
int processorCount();
// How many files the process may hold open at once (a large figure where
// the system sets no such limit).
int openFileLimit();
// Room for this many open files made now, while the process runs one thread:
// the system grows a shared table of open files only after a pause that
// stalls every thread opening a file meanwhile.
void makeRoomForOpenFiles(int count);

// Run job(context, k) for every k below count, spread over up to workers
// threads (this one included), and return when all have run. Jobs must not
// share what they write.
void runParallel(size_t count, int workers, void (*job)(void* context, size_t k), void* context);

// ---- front-end link --------------------------------------------------------

// Send a WM_COMMAND notification (id, value) to the front end's window and
// wait until it was handled. Does nothing for window 0 or a window that has
// gone. POSIX plays the window through the stream socket "<window>-SOCK" in
// the current folder.
void sendNotification(int64_t window, int id, int32_t value);
// Release whatever sendNotification keeps open.
void closeNotificationChannel();

// ---- time ------------------------------------------------------------------

struct LocalTime {
  int year, month, day, hour, minute, second;
};
// The local time now, or the UTC time of SOURCE_DATE_EPOCH when that is set
// to a number, so that outputs can be reproduced.
LocalTime currentLocalTime();

}  // namespace platform

#endif
