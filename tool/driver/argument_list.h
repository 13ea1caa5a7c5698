// The run's argument texts in their final order, gathered from the command
// line and option files, and the test pass over them.
#ifndef ORVANE_DRIVER_ARGUMENT_LIST_H
#define ORVANE_DRIVER_ARGUMENT_LIST_H

#include <cstddef>
#include <cstdint>

#include "platform/block.h"

// One block of NUL-terminated texts and a table of their start offsets, one
// entry more than there are texts. Offsets survive the block's moves.
struct ArgumentList {
  Block text;
  Array<int32_t> offsets;
  int32_t count = 0;

  const char* at(int32_t index) const { return reinterpret_cast<const char*>(text.data()) + offsets[index]; }
  const char* tokenText() const { return reinterpret_cast<const char*>(text.data()); }
  const int32_t* tokenOffsets() const { return offsets.data(); }
};

// The text block (32768 bytes) and the table (128 entries). False when no memory.
bool obtainArgumentList(ArgumentList* list);
// Append one text of length bytes; false when the block or table can't grow.
bool appendArgument(ArgumentList* list, const char* text, size_t length);

// Gather the arguments (argv[first] on) in command-line mode: PDF names and
// switches as they are, readable files as option files, anything else as it
// is. Answers a status code.
int gatherCommandLine(ArgumentList* list, int argc, char** argv);
// Gather every token of the option file at path (front-end mode). Answers a
// status code: STATUS_NO_OPTION_FILE when it can't be opened.
int gatherOptionFile(ArgumentList* list, const char* path);

// What the test pass takes from the list for the batch driver.
struct TestedArguments {
  const char* sourceName = nullptr;  // first PDF name
  const char* outputSlot = nullptr;  // output name or output folder, or null
  bool outputSlotIsName = false;
  int pdfNames = 0;
  int slotArguments = 0;
  int angleSwitches = 0;  // "/r" and "/a"
  bool listPages = false;  // "/l": a report a page, no file written
  bool sourceIsStandardInput = false;    // "-" as the source
  bool outputIsStandardOutput = false;   // "-" as the output
  // the offsets of the texts taken as switches, in list order: all the
  // pipeline reads page lists and angles from
  Array<int32_t> switchOffsets;
  int32_t switchCount = 0;
};

// text equals lowerWord with ASCII letters compared in either case.
bool equalsIgnoringCase(const char* text, const char* lowerWord);

// A PDF name: at least four characters, the last four ".pdf" in any case.
bool isPdfName(const char* text);

// A switch: "/" or "-" first, and not the name of an existing file or folder
// ("-a.pdf" beside the tool, or on POSIX an absolute path such as "/srv/out").
bool isSwitchText(const char* text);

// Walk the list in order, apply the switches to the run flags and stop at the
// first failure. Answers a status code.
int testArguments(const ArgumentList& list, TestedArguments* tested);

#endif
