// The settings file "Orvane.ini" beside the program.
#ifndef ORVANE_FRONTEND_SETTINGS_H
#define ORVANE_FRONTEND_SETTINGS_H

#include <stddef.h>
#include <stdio.h>

// Looks for the line that starts with key (for example "Angle=") and copies the
// rest of that line, cut to size - 1 bytes, into value. False, and value
// untouched, when no line starts with key.
bool readSetting(FILE* stream, const char* key, char* value, size_t size);

#endif
