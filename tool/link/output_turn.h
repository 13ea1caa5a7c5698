// The turn of a file's output to go in place. Files of a batch rotated side
// by side put their outputs in place in the batch's order, so that outputs of
// the same name end as the last one's and a stopped batch leaves no output of
// a file after the one it stopped in, as when they are rotated one at a time.
#ifndef ORVANE_LINK_OUTPUT_TURN_H
#define ORVANE_LINK_OUTPUT_TURN_H

// Puts one output in place: true when it went.
typedef bool (*OutputPlacing)(void* context);
// What a batch does with a file's placing: runs it in the file's turn, on
// whichever thread the batch chooses, and answers its result, or
// OUTPUT_TURN_REFUSED without running it when the batch stopped before.
typedef int (*OutputTurn)(void* turnContext, OutputPlacing place, void* placeContext);

constexpr int OUTPUT_TURN_REFUSED = -1;

// The calling thread's turn from now on (nullptr: none, every output goes in
// place at once).
void setOutputTurn(OutputTurn turn, void* context);
// Put the calling thread's output in place in its turn: 1 it went, 0 it
// failed, OUTPUT_TURN_REFUSED the batch stopped first.
int placeOutputInTurn(OutputPlacing place, void* context);

#endif
