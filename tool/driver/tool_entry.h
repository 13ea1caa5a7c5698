#ifndef ORVANE_DRIVER_TOOL_ENTRY_H
#define ORVANE_DRIVER_TOOL_ENTRY_H

// The whole run of the tool: arguments, batch, final status (the exit code).
int runTool(int argc, char** argv);

#endif
