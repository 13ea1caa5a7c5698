#include "tool/driver/tool_entry.h"

int runTool(int, char**) { return 10; }
