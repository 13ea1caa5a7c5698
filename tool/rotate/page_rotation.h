// Each page's current rotation and where its "/Rotate" entry stands, then
// the page-list and angle switches of the run applied to it.
#ifndef ORVANE_ROTATE_PAGE_ROTATION_H
#define ORVANE_ROTATE_PAGE_ROTATION_H

#include <cstdint>

#include "tool/rotate/page_actions.h"
#include "tool/workset/working_set.h"

enum RotationResult { ROTATIONS_READ = 0, ROTATIONS_FAILED = 1, ROTATIONS_STOPPED = 2 };

// Fill pageObjects, editStart, editEnd and pageRotation from the page list.
// The per-object tables (N+1) and pageObjects (P+1) must be allocated;
// pageShape is filled too when it is allocated (P+1).
RotationResult readPageRotations(WorkingSet* set);

// Choose pages and turn them as the run's tokens say (readPageActions and
// applyPageActions); changes only pageSelected and pageRotation. False without memory.
bool applyPageOptions(WorkingSet* set, const char* tokenText, const int32_t* tokenOffsets, int32_t tokenCount);

// A rotation value as the file wrote it, reduced to what the page shows:
// a multiple of 90 turned into 0, 90, 180 or 270, anything else 0.
int32_t normaliseRotation(int64_t value);

#endif
