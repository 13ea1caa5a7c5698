// A whole file copied on a thread of its own, every write at its offset so
// that the caller may write after the copy's end meanwhile; built on the platform's copy
// call, files and threads alone.
#include "platform/block.h"
#include "platform/platform.h"

namespace platform {
namespace {

// Pieces small enough that a cancelled copy ends soon, large enough that the calls cost nothing.
constexpr int64_t PIECE = 64 << 20;
constexpr int64_t BUFFER = 1 << 20;

// [at, at + length) read and written through a buffer.
bool readAndWrite(FileCopy* copy, int64_t length, Block* buffer) {
  if (buffer->empty() && !buffer->allocate(static_cast<size_t>(BUFFER))) return false;
  for (int64_t done = 0; done < length;) {
    const int64_t part = length - done < BUFFER ? length - done : BUFFER;
    if (readBytesAt(copy->source, copy->copied, buffer->data(), part) != part ||
        !writeBytesAt(copy->target, copy->copied, buffer->data(), part))
      return false;
    copy->copied += part;
    done += part;
  }
  return true;
}

void copyPieces(void* context) {
  FileCopy* copy = static_cast<FileCopy*>(context);
  Block buffer;
  bool systemCopies = true;
  while (copy->copied < copy->length && !copy->cancelled.load()) {
    const int64_t length = copy->length - copy->copied < PIECE ? copy->length - copy->copied : PIECE;
    const int64_t done = systemCopies ? copyFileRange(copy->source, copy->target, copy->copied, length) : 0;
    copy->copied += done;
    if (done == length) continue;
    // the system can't (any more): the rest goes through memory
    systemCopies = false;
    if (!readAndWrite(copy, length - done, &buffer)) return;
  }
}

}  // namespace

void startFileCopy(FileCopy* copy, File source, File target, int64_t length) {
  copy->source = source;
  copy->target = target;
  copy->length = length;
  copy->copied = 0;
  copy->joined = false;
  copy->cancelled.store(false);
  copy->started = length > 0 && startThread(&copy->thread, copyPieces, copy);
}

bool finishFileCopy(FileCopy* copy) {
  if (!copy->joined) {
    if (copy->started) {
      joinThread(&copy->thread);
    } else {
      copyPieces(copy);
    }
  }
  copy->joined = true;
  return !copy->cancelled.load() && copy->copied == copy->length;
}

void stopFileCopySoon(FileCopy* copy) { copy->cancelled.store(true); }

void cancelFileCopy(FileCopy* copy) {
  copy->cancelled.store(true);
  if (copy->started && !copy->joined) joinThread(&copy->thread);
  copy->joined = true;
}

}  // namespace platform
