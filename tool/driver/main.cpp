#include "tool/driver/tool_entry.h"

int main(int argc, char** argv) { return runTool(argc, argv); }
