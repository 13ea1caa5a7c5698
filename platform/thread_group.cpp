/*
 * Keeps two choices per thread, without locks: which cut-short sign it uses and where its console
 * output goes.
 */
#include "platform/thread_group.h"

#include "platform/platform.h"

namespace platform {
namespace {

std::atomic<int> processSign{0};
thread_local std::atomic<int>* currentSign = &processSign;
thread_local std::atomic<int> ownSign{0};
// Not handed down as the sign is: a started thread begins without a sink.
thread_local ConsoleSink sink = nullptr;
thread_local void* sinkContext = nullptr;

}  // namespace

std::atomic<int>* mappingSign() { return currentSign; }

void adoptMappingSign(std::atomic<int>* sign) { currentSign = sign; }

// The sign lives in this thread's own storage, so threads that adopted it must end before this one
// does.
void separateMappingSign() {
  ownSign.store(0);
  currentSign = &ownSign;
}

// A null sink restores ordinary output.
void redirectConsole(ConsoleSink to, void* context) {
  sink = to;
  sinkContext = context;
}

bool consoleTakenBySink(const char* text, size_t length, ConsoleKind kind) {
  if (!sink) return false;
  sink(sinkContext, text, length, kind);
  return true;
}

bool consoleHasSink() { return sink != nullptr; }

}  // namespace platform
