#include "tool/link/run_flags.h"

bool displayFlag = true;
bool japaneseMessages = false;
int64_t frontEndWindow = 0;
int64_t pagesOfLastFile = -1;
bool keepEncryption = false;
bool updateSwitch = false;
