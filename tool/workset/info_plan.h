// What the output makes of the source's information dictionary, decided
// once before the objects are written.
#ifndef ORVANE_WORKSET_INFO_PLAN_H
#define ORVANE_WORKSET_INFO_PLAN_H

#include <cstdint>

struct InfoPlan {
  int64_t named = -1;              // the source's dictionary that the output's trailer names
  int64_t rewritten = -1;          // named, and written anew under its own number
  bool fresh = false;              // a dictionary of the output's own, numbered after every other object
  bool keepsSourceDates = false;   // the catalog has XMP metadata, which the dates must not contradict
  bool hasCreationDate = false;    // the rewritten (or direct) dictionary keeps the source's /CreationDate
  // A trailer's /Info given as a direct dictionary: its "<<" and the end of
  // its ">>" as offsets in the image, -1 for none. The fresh dictionary keeps its entries.
  int64_t directFrom = -1;
  int64_t directTo = -1;
  char date[32] = {};              // the time of this run, "YYYYMMDDHHMMSS"
};

#endif
