#include "tool/driver/tool_entry.h"

#include <cstring>

#include "platform/path_text.h"
#include "platform/platform.h"
#include "shared/protocol.h"
#include "tool/driver/argument_list.h"
#include "tool/driver/batch_driver.h"
#include "tool/driver/messages.h"
#include "tool/driver/window_option.h"
#include "tool/link/frontend_link.h"
#include "tool/link/run_flags.h"
#include "tool/rotate/rotate_file.h"

namespace {

// Everything between the usage paths and the final message; all memory of
// the run is released when it returns.
int runArguments(int argc, char** argv) {
  ArgumentList list;
  if (!obtainArgumentList(&list)) return STATUS_ERROR;
  if (!prepareStopRequests(isWindowOption(argv[1]))) return STATUS_ERROR;

  int status;
  if (isWindowOption(argv[1])) {
    char optionPath[kPathBufferSize];
    if (!pathInCurrentFolder(argv[1] + 2, optionPath, sizeof optionPath)) return STATUS_BAD_PARAMETER;
    status = gatherOptionFile(&list, optionPath);
  } else {
    status = gatherCommandLine(&list, argc, argv);
  }
  if (status != STATUS_COMPLETED) return status;

  TestedArguments tested;
  status = testArguments(list, &tested);
  if (status != STATUS_COMPLETED) return status;
  return runBatch(list, tested, rotateFile);
}

// "/?", "-h" and "--help" print the help, "--version" the version; the
// first of them on the command line decides, after the language switches
// before it. Answers false when there is none.
bool printRequestedHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* text = argv[i];
    if (!isSwitchText(text)) continue;
    if (equalsIgnoringCase(text + 1, "us") || equalsIgnoringCase(text + 1, "jp")) {
      japaneseMessages = equalsIgnoringCase(text + 1, "jp");
    } else if (std::strcmp(text, "/?") == 0 || std::strcmp(text, "-h") == 0 || std::strcmp(text, "--help") == 0) {
      printHelp();
      return true;
    } else if (std::strcmp(text, "--version") == 0) {
      printVersion();
      return true;
    }
  }
  return false;
}

}  // namespace

int runTool(int argc, char** argv) {
  japaneseMessages = platform::userLanguageIsJapanese();
  if (argc <= 1) {
    printUsage();
    return STATUS_COMPLETED;
  }
  if (argc == 2 && (equalsIgnoringCase(argv[1], "/us") || equalsIgnoringCase(argv[1], "/jp"))) {
    japaneseMessages = equalsIgnoringCase(argv[1], "/jp");
    printUsage();
    return STATUS_COMPLETED;
  }
  if (!isWindowOption(argv[1])) {
    bool language = japaneseMessages;
    if (printRequestedHelp(argc, argv)) return STATUS_COMPLETED;
    japaneseMessages = language;  // the test pass sets it again in list order
  }
  for (int i = 1; i < argc; ++i)
    if ((equalsIgnoringCase(argv[i], "/n") || equalsIgnoringCase(argv[i], "-n")) && isSwitchText(argv[i]))
      displayFlag = false;
  // the window comes first, so that every run of the front end ends with its notification
  if (isWindowOption(argv[1])) {
    displayFlag = false;
    frontEndWindow = windowHandleOf(argv[1] + 2);
  }
  return reportStatus(runArguments(argc, argv));
}
