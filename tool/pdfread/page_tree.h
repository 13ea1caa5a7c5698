#ifndef ORVANE_PDFREAD_PAGE_TREE_H
#define ORVANE_PDFREAD_PAGE_TREE_H

#include <cstdint>

#include "tool/pdfread/pdf_types.h"

constexpr int32_t DIAG_TREE_CYCLE = -151;   // a /Pages node is its own ancestor
constexpr int32_t DIAG_TREE_DEPTH = -152;   // more than MAX_TREE_DEPTH /Pages levels
constexpr int32_t DIAG_TREE_SHARED = -153;  // repeats whose copies would outgrow the source
// a /Pages node written as a direct dictionary in /Kids that gives its pages
// attributes of its own to inherit, which no object number can carry
constexpr int32_t DIAG_TREE_DIRECT_NODE = -154;
// Memory ran out: for the frame stack or the marks (-145, grown -146), for the
// list of pages (-147, grown -148), for its final copy (-150).
constexpr int32_t DIAG_TREE_STACK_NO_MEMORY = -145;
constexpr int32_t DIAG_TREE_STACK_GROW_NO_MEMORY = -146;
constexpr int32_t DIAG_TREE_LIST_NO_MEMORY = -147;
constexpr int32_t DIAG_TREE_LIST_GROW_NO_MEMORY = -148;
constexpr int32_t DIAG_TREE_COPY_NO_MEMORY = -150;

inline bool pageTreeRanOutOfMemory(int32_t code) {
  return (code <= DIAG_TREE_STACK_NO_MEMORY && code >= DIAG_TREE_LIST_GROW_NO_MEMORY) || code == DIAG_TREE_COPY_NO_MEMORY;
}

// No real document nests its page tree anywhere near this deep.
constexpr int64_t MAX_TREE_DEPTH = 1000;

// What the entries of the /Kids array being read inherit: the attributes
// that its node or an ancestor defines, and for each the nearest such node.
struct InheritState {
  uint32_t flags = 0;
  int64_t from[4] = {-1, -1, -1, -1};
  // the /Rotate entry of the node that from[FROM_ROTATE] names, and the end of its buffer
  const uint8_t* rotateKey = nullptr;
  const uint8_t* rotateEnd = nullptr;
};

// List the pages from the catalog rootNumber, depth first in /Kids order.
// Answers the root's /Count (the number of pages found when it has none),
// or -1 with a code in lastStatus. The number of pages found is
// pages->pages.count(), which need not equal the /Count of the file.
int64_t walkPageTree(const SourceImage& image, int64_t rootNumber, const XrefTable& table, PageList* pages);

// The next of pages.rotateKeys, at *next, when it is node's: for the pages in
// order, each time the node they inherit /Rotate from changes; nullptr when
// it is not (the node is to be read again).
const NodeRotateKey* takeNodeRotateKey(const PageList& pages, size_t* next, int64_t node);

// What examineKid saw of a page's (or a node's) dictionary.
struct PageDictionary {
  const uint8_t* open = nullptr;       // the start of its entries
  const uint8_t* close = nullptr;      // its closing ">>"
  const uint8_t* rotateKey = nullptr;  // its own /Rotate key, or nullptr
};

// Classify one /Kids entry whose body (its "<<") is at body, as viewers do:
// /Type /Page is a page; any other dictionary with /Kids is a node, without
// it a page. A node answers 1, applies its own attributes to state and sets
// *kidsStart to its /Kids value (an array, or a reference to one); a page answers 0 with *pageFlags the state's
// flags less the attributes it defines itself; *page (when given) gets the
// dictionary's end. Anything else answers a negative code (also in lastStatus).
int32_t examineKid(const uint8_t* body, const uint8_t* bufferEnd, int64_t objectNumber, InheritState* state,
                   const uint8_t** kidsStart, uint32_t* pageFlags, PageDictionary* page = nullptr);

#endif
