// Process-wide flags of one run of the tool.
#ifndef ORVANE_LINK_RUN_FLAGS_H
#define ORVANE_LINK_RUN_FLAGS_H

#include <cstdint>

extern bool displayFlag;       // print to standard output
extern bool japaneseMessages;  // language of the tool's texts
extern int64_t frontEndWindow; // window to notify, 0 for none
extern thread_local int64_t pagesOfLastFile; // pages found in the file rotated last, -1 before its page walk
extern bool keepEncryption;    // /e: encrypted files are rotated, their encryption kept
extern bool updateSwitch;      // /i: the output is the source followed by an update

#endif
