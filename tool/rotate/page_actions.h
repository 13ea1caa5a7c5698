// The page-list and angle switches of a run in their order, read once from
// the argument texts and applied in turn to each file's pages.
#ifndef ORVANE_ROTATE_PAGE_ACTIONS_H
#define ORVANE_ROTATE_PAGE_ACTIONS_H

#include <cstddef>
#include <cstdint>

#include "platform/block.h"
#include "tool/workset/working_set.h"

enum PageActionKind : uint8_t {
  ACTION_CHOOSE,  // "/p": the pages its list names become the choice
  ACTION_TURN,    // "/r": the angle is added to the chosen pages' rotation
  ACTION_SET,     // "/a": the chosen pages are shown at the angle
  ACTION_UPRIGHT, // "/u": the chosen pages whose text says so clearly are shown with it upright
};

struct PageAction {
  PageActionKind kind;
  int32_t angle;      // ACTION_TURN, ACTION_SET: 0, 90, 180 or 270
  const char* pages;  // ACTION_CHOOSE: the list after "/p"
};

struct PageActions {
  Array<PageAction> steps;
  size_t count = 0;
  bool report = false;       // "/l": list the pages instead of writing a file
  bool needsShapes = false;  // the report, or a list naming portrait or landscape
  bool needsText = false;    // "/u": the pages' text directions are read
};

// The rotation that shows a page whose text has its up direction at quarter
// (user space) upright: 0, 90, 180 or 270.
int32_t uprightRotation(int quarter);

// The actions of the argument texts in their order. False without memory.
bool readPageActions(const char* tokenText, const int32_t* tokenOffsets, int32_t tokenCount, PageActions* actions);

// Apply the actions in order: every page is chosen until the first list;
// changes only pageSelected and pageRotation. Angles go only to pages whose
// entries were read.
void applyPageActions(WorkingSet* set, const PageActions& actions);

#endif
