#include "platform/thread_group.h"

#include <cstdio>

#include "platform/platform.h"

namespace platform {
namespace {

std::atomic<int> processSign{0};
thread_local std::atomic<int>* currentSign = &processSign;
thread_local std::atomic<int> ownSign{0};
thread_local ConsoleSink sink = nullptr;
thread_local void* sinkContext = nullptr;

}  // namespace

std::atomic<int>* mappingSign() { return currentSign; }

void adoptMappingSign(std::atomic<int>* sign) { currentSign = sign; }

void separateMappingSign() {
  ownSign.store(0);
  currentSign = &ownSign;
}

void redirectConsole(ConsoleSink to, void* context) {
  sink = to;
  sinkContext = context;
}

bool consoleTakenBySink(const char* text, size_t length, bool isPath) {
  if (!sink) return false;
  if (text) sink(sinkContext, text, length, isPath);
  return true;
}

// a path's bytes go out unchanged on every system
void consoleWritePath(const char* text, size_t length) {
  if (consoleTakenBySink(text, length, true)) return;
  std::fwrite(text, 1, length, stdout);
}

void consoleFlush() {
  if (consoleTakenBySink(nullptr, 0, false)) return;
  std::fflush(stdout);
}

}  // namespace platform
