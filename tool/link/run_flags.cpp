#include "tool/link/run_flags.h"

bool displayFlag = true;
bool japaneseMessages = false;
int64_t frontEndWindow = 0;
// a file's own: files of a batch are rotated side by side
thread_local int64_t pagesOfLastFile = -1;
bool keepEncryption = false;
bool updateSwitch = false;
