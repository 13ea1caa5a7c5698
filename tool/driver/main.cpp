/*
 * Lets the platform adjust argc and argv before the tool reads them.
 */
#include "platform/platform.h"
#include "tool/driver/tool_entry.h"

int main(int argc, char** argv) {
  platform::takeSystemArguments(&argc, &argv);
  return runTool(argc, argv);
}
