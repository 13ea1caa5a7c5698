#include "tool/link/run_flags.h"

bool displayFlag = true;
bool japaneseMessages = false;
int64_t frontEndWindow = 0;
bool updateSwitch = false;
