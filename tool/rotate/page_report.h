// The report of "/l": a line a page with what the run would do to it, in
// plain columns separated by one space.
#ifndef ORVANE_ROTATE_PAGE_REPORT_H
#define ORVANE_ROTATE_PAGE_REPORT_H

#include <cstdint>

#include "tool/rotate/page_shape.h"
#include "tool/workset/working_set.h"

// One page's line, filled from the working set after the switches applied;
// each column is one field of it, printed by printReportRow alone.
struct PageReportRow {
  int64_t page = 0;          // 1-based position
  bool read = false;         // its rotation was read (else "-" stands in each column after the number)
  int32_t rotation = 0;      // shown now
  PageShape shape = SHAPE_UNKNOWN;  // shown now
  int32_t newRotation = 0;   // after the run's switches
  // With "/u": which way the text's top points as the page is shown now
  // (a TextDirection) and the share of its glyphs that agree, in percent.
  bool withText = false;
  uint8_t text = 0;
  int64_t agreeingPercent = -1;  // -1: no glyph
};

enum TextDirection : uint8_t {
  DIRECTION_NONE = 0,
  DIRECTION_TOO_LITTLE,
  DIRECTION_MIXED,
  DIRECTION_UP,
  DIRECTION_RIGHT,
  DIRECTION_DOWN,
  DIRECTION_LEFT
};

void fillReportRow(const WorkingSet& set, int64_t position, PageReportRow* row);

// The columns' heading and one row, in the current language, when the display flag is on.
void printReportHeading(bool withText);
void printReportRow(const PageReportRow& row);

// The heading and a row for every page of the file.
void printPageReport(const WorkingSet& set);

#endif
