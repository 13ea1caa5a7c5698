// Texts that come in the system's own code page (an option file a user
// wrote), turned into the tool's path text.
#ifndef ORVANE_PLATFORM_CODE_PAGE_TEXT_H
#define ORVANE_PLATFORM_CODE_PAGE_TEXT_H

#include "platform/block.h"

namespace platform {

// Windows: text (its used bytes, no terminator) in the ANSI code page becomes
// UTF-8, the tool's text there; bytes that are no text of the code page stay
// as they are, so they name nothing rather than another file. POSIX: names
// are the system's bytes already and nothing changes. False when no memory.
bool codePageTextToPathText(ByteBuffer* text);

}  // namespace platform

#endif
