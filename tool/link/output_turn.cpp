#include "tool/link/output_turn.h"

namespace {
thread_local OutputTurnWait turnWait = nullptr;
thread_local void* turnContext = nullptr;
}  // namespace

void setOutputTurn(OutputTurnWait wait, void* context) {
  turnWait = wait;
  turnContext = context;
}

bool awaitOutputTurn() { return !turnWait || turnWait(turnContext); }
