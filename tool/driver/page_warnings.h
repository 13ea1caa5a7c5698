// Page lists that pass the test but are likely slips: a warning line each,
// the status unchanged.
#ifndef ORVANE_DRIVER_PAGE_WARNINGS_H
#define ORVANE_DRIVER_PAGE_WARNINGS_H

#include <cstdint>

// A reversed range ("/p3-2", taken as 2-3) or page 0 in the page-list switch text.
void warnOfDoubtfulPages(const char* text);

// Every page-list switch among the switches that chooses no page of a file
// of pageCount pages ("/p9" of 4 pages, "/p0").
void warnOfPagesChosenNowhere(const char* tokenText, const int32_t* tokenOffsets, int32_t tokenCount,
                              int64_t pageCount);

#endif
