// The window-handle option "/w<T>": T names the option file in the current
// folder and begins with the front end's window handle in decimal.
#ifndef ORVANE_DRIVER_WINDOW_OPTION_H
#define ORVANE_DRIVER_WINDOW_OPTION_H

#include <cstddef>
#include <cstdint>

// True when argument is the window-handle option (lower-case w only).
bool isWindowOption(const char* argument);

// The handle at the start of T: blanks skipped, an optional sign, the digits
// up to the first other character, taken as a 32-bit value; 0 without digits.
int64_t windowHandleOf(const char* text);

#endif
