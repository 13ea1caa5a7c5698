// The turn of a file's output to go in place. Files of a batch rotated side
// by side put their outputs in place in the batch's order, so that outputs of
// the same name end as the last one's and a stopped batch leaves no output of
// a file after the one it stopped in, as when they are rotated one at a time.
#ifndef ORVANE_LINK_OUTPUT_TURN_H
#define ORVANE_LINK_OUTPUT_TURN_H

// Waits for the turn; false when the batch stopped before it came.
typedef bool (*OutputTurnWait)(void* context);

// The calling thread's wait from now on (nullptr: none, every output goes in
// place at once).
void setOutputTurn(OutputTurnWait wait, void* context);
// Wait for the calling thread's turn; false: the output must not go in place.
bool awaitOutputTurn();

#endif
