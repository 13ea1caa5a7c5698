// The turn of a file's output to go in place. Files of a batch rotated side
// by side put their outputs in place in the batch's order, so that outputs of
// the same name end as the last one's and a stopped batch leaves no output of
// a file after the one it stopped in, as when they are rotated one at a time.
#ifndef ORVANE_LINK_OUTPUT_TURN_H
#define ORVANE_LINK_OUTPUT_TURN_H

// Puts one output in place: true when it went.
typedef bool (*OutputPlacing)(void* context);
// Lets go of what a kept output still holds, once, after its placing or instead of it.
typedef void (*OutputDropping)(void* context);
// What a batch does with a file's placing: runs it in the file's turn, on
// whichever thread the batch chooses, and answers its result, or
// OUTPUT_TURN_REFUSED without running it when the batch stopped before.
typedef int (*OutputTurn)(void* turnContext, OutputPlacing place, void* placeContext);
// What a batch does with a kept placing: runs it in the file's turn after the
// file's work has ended (or refuses it), then drops it.
typedef void (*OutputKeeping)(void* turnContext, OutputPlacing place, OutputDropping drop, void* placeContext);

constexpr int OUTPUT_TURN_REFUSED = -1;

// The calling thread's turn from now on (nullptr: none, every output goes in
// place at once); keep, when given, lets a file hand its placing over and end.
void setOutputTurn(OutputTurn turn, void* context, OutputKeeping keep = nullptr);
// Put the calling thread's output in place in its turn: 1 it went, 0 it
// failed, OUTPUT_TURN_REFUSED the batch stopped first.
int placeOutputInTurn(OutputPlacing place, void* context);
// True when the calling thread's turn keeps placings.
bool outputTurnKeeps();
// Hand the output's placing to the batch (only where outputTurnKeeps()): its
// result comes to the batch, not to the caller.
void keepOutputForTurn(OutputPlacing place, OutputDropping drop, void* context);
// True once, after keepOutputForTurn: the file just ended left its output to the batch.
bool takeOutputKept();

#endif
