// Paths as a message shows them: whole when they fit, else shortened in the
// middle ("C:\…\name.pdf"), so that the message box fits the screen.
#ifndef ORVANE_FRONTEND_PATH_DISPLAY_H
#define ORVANE_FRONTEND_PATH_DISPLAY_H

#include <windows.h>

#include <stddef.h>

// Whether a text is narrow enough to show.
typedef bool (*TextFits)(const wchar_t* text, void* context);

// out := path when it fits; otherwise the root of the path (C:\, \\server\share\),
// an ellipsis and as many of the last folders and the name as fit; when not
// even the name fits, the end of the name. A text that does not fit out
// counts as too wide. Answers false when path had to be shortened.
bool shortenPathMiddle(const wchar_t* path, TextFits fits, void* context, wchar_t* out, size_t outSize);

// The path shortened to half the width of the work area of owner's monitor,
// measured in the font of message boxes.
void shortenPathForMessage(HWND owner, const wchar_t* path, wchar_t* out, size_t outSize);

#endif
