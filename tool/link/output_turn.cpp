#include "tool/link/output_turn.h"

namespace {
thread_local OutputTurn turnOf = nullptr;
thread_local void* turnContext = nullptr;
}  // namespace

void setOutputTurn(OutputTurn turn, void* context) {
  turnOf = turn;
  turnContext = context;
}

int placeOutputInTurn(OutputPlacing place, void* context) {
  if (!turnOf) return place(context) ? 1 : 0;
  return turnOf(turnContext, place, context);
}
