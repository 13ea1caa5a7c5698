/*
 * Holds, per thread, the hooks that decide when an output goes in place; without a turn, the
 * placing runs at once. They must be set on the thread that rotates the file.
 */
#include "tool/link/output_turn.h"

namespace {
thread_local OutputTurn turnOf = nullptr;
thread_local OutputKeeping keepOf = nullptr;
thread_local void* turnContext = nullptr;
thread_local bool kept = false;
}  // namespace

void setOutputTurn(OutputTurn turn, void* context, OutputKeeping keep) {
  turnOf = turn;
  keepOf = keep;
  turnContext = context;
  kept = false;
}

int placeOutputInTurn(OutputPlacing place, void* context) {
  if (!turnOf) return place(context) ? 1 : 0;
  return turnOf(turnContext, place, context);
}

bool outputTurnKeeps() { return keepOf != nullptr; }

void keepOutputForTurn(OutputPlacing place, OutputDropping drop, void* context) {
  kept = true;
  keepOf(turnContext, place, drop, context);
}

// Reading clears the mark, so one kept output is reported once.
bool takeOutputKept() {
  const bool was = kept;
  kept = false;
  return was;
}
