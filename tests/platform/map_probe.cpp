// Maps a file as the tool maps a source, waits for a line on standard input
// (meanwhile the test may cut the file short), then reads every page and
// writes one byte, and prints what it saw:
//   "mapped LENGTH", then "read SUM LAST cut CUT", then "wrote BYTE", then "kept".
#include <cstdio>

#include "platform/platform.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  platform::File file;
  if (!platform::openForReading(argv[1], &file)) return 3;
  const int64_t length = platform::fileLength(file);
  volatile uint8_t* bytes = static_cast<uint8_t*>(platform::mapFile(file, length));
  platform::closeFile(&file);
  if (!bytes) return 4;
  std::printf("mapped %lld\n", static_cast<long long>(length));
  std::fflush(stdout);
  char line[16];
  if (!std::fgets(line, sizeof line, stdin)) return 5;
  unsigned long long sum = 0;
  for (int64_t i = 0; i < length; i += 4096) sum += bytes[i];
  const int last = bytes[length - 1];
  const bool cut = platform::mappedFileWasCut();
  std::printf("read %llu %d cut %d\n", sum, last, cut ? 1 : 0);
  if (!platform::makeMappingWritable(const_cast<uint8_t*>(bytes), static_cast<size_t>(length))) return 6;
  bytes[1] = 'W';
  std::printf("wrote %c\n", bytes[1]);
  platform::unmapFile(const_cast<uint8_t*>(bytes), static_cast<size_t>(length));
  std::printf("kept\n");
  return 0;
}
