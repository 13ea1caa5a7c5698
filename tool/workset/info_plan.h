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
  bool hasCreationDate = false;    // the rewritten dictionary keeps the source's /CreationDate
  char date[32] = {};              // the time of this run, "YYYYMMDDHHMMSS"
};

#endif
