/*
 * Routes the standard streams through named files in one private folder, made on first need and
 * shared by both directions. prepareStandardOutput only forms a path; the output has to be written
 * there before sendStandardOutput copies it out.
 */
#include "tool/driver/standard_streams.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "shared/protocol.h"

namespace {

bool ensureFolder(StreamFiles* files) {
  return files->folder[0] != 0 || platform::makePrivateFolder(files->folder, sizeof files->folder);
}

// snprintf answers the length the whole path needs, so a result equal to outSize already lost its
// last character and is refused.
bool pathIn(const StreamFiles& files, const char* name, char* out, size_t outSize) {
  int length = std::snprintf(out, outSize, "%s%c%s", files.folder, platform::pathSeparator(), name);
  return length > 0 && static_cast<size_t>(length) < outSize;
}

}  // namespace

bool isStandardStreamName(const char* text) {
  return text[0] == '-' && text[1] == 0 && platform::standardStreamsAsFiles() && platform::pathKind(text) < 0;
}

// The files go before the folder, which is removed only when empty.
StreamFiles::~StreamFiles() {
  if (input[0]) platform::deleteFile(input);
  if (output[0]) platform::deleteFile(output);
  if (folder[0]) platform::removeEmptyFolder(folder);
}

int takeStandardInput(StreamFiles* files) {
  if (!ensureFolder(files) || !pathIn(*files, "stdin.pdf", files->input, sizeof files->input)) return STATUS_CANT_READ;
  return platform::copyStandardInputTo(files->input) ? STATUS_COMPLETED : STATUS_CANT_READ;
}

bool prepareStandardOutput(StreamFiles* files) {
  return ensureFolder(files) && pathIn(*files, "stdout.pdf", files->output, sizeof files->output);
}

int sendStandardOutput(StreamFiles* files) {
  return platform::copyToStandardOutput(files->output) ? STATUS_COMPLETED : STATUS_CANT_WRITE;
}
