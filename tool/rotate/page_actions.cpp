/*
 * Turns the switch texts of a run into a list of steps once, then replays that list on each
 * working set. The steps share two pieces of state: the choice, kept per position, and the
 * rotation, kept per object number. Order matters, since a list replaces the choice for the steps
 * after it and sees rotations already changed by those before it. Page lists are kept as pointers
 * into the token text, which must outlive the actions.
 */
#include "tool/rotate/page_actions.h"

#include "tool/rotate/page_list.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSwitch(const char* token, char lower) {
  return (token[0] == '/' || token[0] == '-') && (token[1] == lower || token[1] == lower - 'a' + 'A');
}

// The right angle after the switch letter, or -1 for any other text.
int32_t angleOf(const char* token) {
  if (!isDigit(token[2])) return -1;
  int64_t value = 0;
  // Growth stops at 1000 or more, so a long run of digits cannot overflow or come round to a valid
  // angle: "90000" stays at 9000 and gives -1.
  for (const char* c = token + 2; isDigit(*c); ++c)
    if (value < 1000) value = value * 10 + (*c - '0');
  return value == 0 || value == 90 || value == 180 || value == 270 ? static_cast<int32_t>(value) : -1;
}

// The chosen pages that were read, each once per position.
template <typename Change>
void changeChosenPages(WorkingSet* set, Change change) {
  for (int64_t j = 0; j < set->pageCount; ++j) {
    if (!set->pageSelected[j]) continue;
    int64_t object = set->pageObjects[j];
    if (pageWasRead(*set, object)) set->pageRotation[object] = change(set->pageRotation[object]);
  }
}

}  // namespace

// Quarter 1 needs no turn: (1 + 3) % 4 is 0. Quarter 0 gives 270, 2 gives 90 and 3 gives 180.
int32_t uprightRotation(int quarter) { return 90 * ((quarter + 3) % 4); }

bool readPageActions(const char* tokenText, const int32_t* tokenOffsets, int32_t tokenCount, PageActions* actions) {
  *actions = PageActions();
  if (!actions->steps.allocate(static_cast<size_t>(tokenCount) + 1)) return false;
  for (int32_t t = 0; t < tokenCount; ++t) {
    const char* token = tokenText + tokenOffsets[t];
    // With two characters present, token[2] is at worst the terminator, so the tests below may
    // read it.
    if (token[0] == 0 || token[1] == 0) continue;
    PageAction action{ACTION_CHOOSE, 0, nullptr};
    if (isSwitch(token, 'p')) {
      action.pages = token + 2;
      if (pageListNamesShapes(action.pages)) actions->needsShapes = true;
    } else if (isSwitch(token, 'r') || isSwitch(token, 'a')) {
      action.kind = isSwitch(token, 'r') ? ACTION_TURN : ACTION_SET;
      action.angle = angleOf(token);
      if (action.angle < 0) continue;
    } else if (isSwitch(token, 'u') && token[2] == 0) {  // not "/us", the language
      action.kind = ACTION_UPRIGHT;
      actions->needsText = true;
    } else {
      if (isSwitch(token, 'l') && token[2] == 0) actions->report = actions->needsShapes = true;
      continue;
    }
    actions->steps[actions->count++] = action;
  }
  return true;
}

void applyPageActions(WorkingSet* set, const PageActions& actions) {
  for (int64_t j = 0; j < set->pageCount; ++j) set->pageSelected[j] = 1;
  for (size_t s = 0; s < actions.count; ++s) {
    const PageAction& action = actions.steps[s];
    switch (action.kind) {
      case ACTION_CHOOSE:
        // choosePages only adds positions, so the old choice has to go first.
        for (int64_t j = 0; j < set->pageCount; ++j) set->pageSelected[j] = 0;
        choosePages(set, action.pages);
        break;
      case ACTION_TURN:
        changeChosenPages(set, [&](int32_t r) {
          // 270 turned by 180 is 450, which wraps to 90; 45 turned by 90 is 135, no right angle,
          // so 45 stays.
          int32_t turned = (r + action.angle) % 360;  // a value read below 0 changes only where the sum fits
          return turned == 0 || turned == 90 || turned == 180 || turned == 270 ? turned : r;
        });
        break;
      case ACTION_SET:
        changeChosenPages(set, [&](int32_t) { return action.angle; });
        break;
      case ACTION_UPRIGHT:
        // pageText may hold fewer entries than there are pages; positions beyond it keep their
        // rotation.
        for (int64_t j = 0; j < set->pageCount && size_t(j) < set->pageText.count(); ++j) {
          const PageText& text = set->pageText[size_t(j)];
          const int64_t object = set->pageObjects[j];
          if (set->pageSelected[j] && text.verdict == TEXT_CLEAR && pageWasRead(*set, object))
            set->pageRotation[object] = uprightRotation(text.upQuarter);
        }
        break;
    }
  }
}
