// The state of one source file while it is rotated, passed through every
// stage of rotateFile and released, whole, before rotateFile returns.
#ifndef ORVANE_WORKSET_WORKING_SET_H
#define ORVANE_WORKSET_WORKING_SET_H

#include <cstdint>

#include "platform/block.h"
#include "tool/content/page_text.h"
#include "tool/crypt/security_handler.h"
#include "tool/pdfread/pdf_types.h"
#include "tool/workset/info_plan.h"

// A position in the SourceImage that has not been found.
constexpr int64_t POSITION_UNSET = -1;

// A span of an object's bytes (positions as editStart counts them) that the
// output writes otherwise: a /Kids reference renamed to newNumber, or, with
// newNumber SPAN_DROPPED, a repeated /Rotate entry that goes when the page turns
// or an earlier /Kids entry of a node written with renamed kids.
constexpr int64_t SPAN_DROPPED = -1;
struct SpanEdit {
  int64_t object;
  int64_t start;
  int64_t end;
  int64_t newNumber;
};

struct WorkingSet {
  const char* sourcePath = nullptr;  // the file read: the writer flushes an output that replaces it
  SourceImage source;
  XrefTable xref;
  TrailerRefs trailer;
  PageList pages;
  // An encrypted source's handler and key (the empty password's); encrypted false otherwise.
  SecurityHandler security;

  int64_t pageCount = 0;      // P: positions of the per-page tables
  int64_t highestObject = 0;  // N: objects 1..N exist as numbers
  int64_t pageCopyCount = 0;  // page objects written again under new numbers after highestObject
  int64_t unreadableKids = 0;  // kids of the page tree that read as no dictionary (the walk's count)

  // What the output makes of the source's information dictionary.
  InfoPlan info;

  // Per copy 0..pageCopyCount-1: the source object it repeats, and where its
  // body begins counted from the source's buffer (-1: the source's whole body;
  // else a page written directly in the source's /Kids).
  Array<int64_t> copySources;
  Array<int64_t> copyStarts;
  // Spans of tree objects written otherwise, sorted by object and position.
  Array<SpanEdit> spanEdits;
  size_t spanEditCount = 0;

  // Per object number 0..N and per copy after it. editStart is the "/Rotate" key of a page that has
  // one, else the ">>" closing its dictionary; editEnd is the byte after the
  // key's value, or editStart - 1 when a new entry is to be inserted.
  Array<int64_t> editStart;
  Array<int64_t> editEnd;
  Array<int16_t> pageRotation;  // degrees (a quarter turn's multiple); 0 for every object that is no page
  Array<int16_t> oldRotation;   // pageRotation as read, before the angle switches

  // Per page position 0..P-1; pageObjects holds the number the output gives
  // the page there: its object, or the copy that stands for a repeat.
  Array<int64_t> pageObjects;
  Array<uint8_t> pageSelected;
  // PageShape of each position as stored, read only for a run that asks for shapes.
  Array<uint8_t> pageShape;
  // Per page position, with "/u": which way up its text reads (PageText).
  Array<PageText> pageText;
};

// Release what the stages from the page walk on made, keeping the source and
// its table, so that the stages can run again over a rebuilt table.
void clearPageStages(WorkingSet* set);

// Release every block of the set and leave it empty, ready for the next file.
void freeWorkingSet(WorkingSet* set);

// A page whose rotation entry was found (both edit positions set).
inline bool pageWasRead(const WorkingSet& set, int64_t object) {
  return object >= 0 && static_cast<size_t>(object) < set.editStart.count() &&
         set.editStart[object] != POSITION_UNSET && set.editEnd[object] != POSITION_UNSET;
}

// The highest object number of the output: the source's objects, the page
// copies after them, then a fresh information dictionary when there is one.
inline int64_t outputHighestObject(const WorkingSet& set) {
  return set.highestObject + set.pageCopyCount + (set.info.fresh ? 1 : 0);
}

// The new entry goes in front of the dictionary's ">>" instead of replacing one.
inline bool entryIsInsertion(const WorkingSet& set, int64_t object) {
  return set.editEnd[object] == set.editStart[object] - 1;
}

#endif
