// Whether a page is shown taller than wide or wider than tall: its crop box
// within its media box, each its own or inherited, after its rotation.
#ifndef ORVANE_ROTATE_PAGE_SHAPE_H
#define ORVANE_ROTATE_PAGE_SHAPE_H

#include <cstdint>

#include "tool/workset/working_set.h"

// SHAPE_UNKNOWN: the page's shape was not read.
enum PageShape : uint8_t { SHAPE_UNKNOWN = 0, SHAPE_SQUARE = 1, SHAPE_TALL = 2, SHAPE_WIDE = 3 };

// A box with its corners in order.
struct PageBox {
  double left = 0, bottom = 0, right = 0, top = 0;
};

// The media box and the crop box, in this order.
enum BoxKind { BOX_MEDIA = 0, BOX_CROP = 1, BOX_KINDS = 2 };

// The last ancestor box read of each kind: the pages under one node come in a row.
struct InheritedBoxes {
  int64_t node[BOX_KINDS] = {0, 0};
  bool read[BOX_KINDS] = {false, false};
  PageBox box[BOX_KINDS];
};

// The shape of the page at position as stored (before any rotation), from
// the walk's line for it, into set->pageShape. A box that doesn't read is
// no failure: as in viewers, a crop box that doesn't read or lies outside the
// media box shows the media box, and a media box that doesn't read (or has
// no size) a Letter page.
void readPageShape(WorkingSet* set, const PageLine& line, int64_t position, InheritedBoxes* inherited);

// A stored shape as a page turned by rotation shows it.
PageShape turnedShape(PageShape stored, int32_t rotation);

// The shape of the page at position under its rotation now (pageRotation);
// SHAPE_UNKNOWN when the shapes were not read.
PageShape shownPageShape(const WorkingSet& set, int64_t position);

#endif
