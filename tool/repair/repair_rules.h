// The rules by which damaged files are read where the normal reading stops:
// each names one kind of damage that other readers repair as well. They run
// only for a file whose own cross-reference can't serve (the rebuild), or for
// an object the table reaches that has no end of its own.
#ifndef ORVANE_REPAIR_REPAIR_RULES_H
#define ORVANE_REPAIR_REPAIR_RULES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tool/pdfread/scan.h"

// Open object: at p, where a token starts, stands what only follows an
// object: another object's header "n g obj", or "xref", "trailer" or
// "startxref". An object without "endobj" ends there.
bool startsNextPart(const uint8_t* p, const uint8_t* end);

// Where the next object header, "xref", "trailer" or "startxref" begins
// after the header of an object, at a token's start; nullptr when none does.
const uint8_t* nextPartAfter(const uint8_t* header, const uint8_t* end);

// Open object, for the writer: from an object's header, the position where
// the object ends without "endobj" (the next part, or the image's end after
// a complete value); nullptr when a stream of it has no "endstream",
// nothing at all follows the header, or "endobj" does after all.
// A scan of one image from object to object passes strings (see findDictEnd).
const uint8_t* openObjectEnd(const uint8_t* header, const uint8_t* end, UnclosedStrings* strings = nullptr);

// Catalog spellings: the dictionary [from, to) has /Type /Catalog however the
// name is written ("/Type/Catalog", "#"-escapes in the name).
bool typedAsCatalog(const uint8_t* from, const uint8_t* to);

// Catalog without its type: the dictionary names a page tree by /Pages n g R.
bool namesPageTree(const uint8_t* from, const uint8_t* to, int64_t* pagesNumber);

// The dictionary [from, to) is a page tree node: /Type /Pages or /Kids.
bool isPageTreeNode(const uint8_t* from, const uint8_t* to);

// Lost page tree root: the dictionary [from, to) is a page or a page tree
// node (by its /Type) whose /Parent is the reference n g R: n goes to
// parent, and for a node its /Count (0 when it has none) to count.
bool treeMemberParent(const uint8_t* from, const uint8_t* to, int64_t* parent, bool* node, int64_t* count);

// Old trailers: what a trailer dictionary (or a cross-reference stream's)
// says of the document. -1 where it says nothing.
struct OldTrailer {
  int64_t rootNumber = -1;
  int64_t rootGeneration = 0;
  int64_t infoNumber = -1;
  int64_t infoGeneration = 0;
  const uint8_t* idFrom = nullptr;  // the bytes of its /ID array
  const uint8_t* idTo = nullptr;
};

// The entries of the dictionary [from, to); false when it names no /Root.
bool readOldTrailer(const uint8_t* from, const uint8_t* to, OldTrailer* out);

// Old trailers between objects: the last "trailer <<...>>" in [from, to)
// that names a /Root goes to out; false when none does.
bool lastOldTrailerIn(const uint8_t* from, const uint8_t* to, OldTrailer* out);

// Junk before the header: the "%PDF-" line before the first object, or
// nullptr when the file declares no version there.
const uint8_t* declaredHeader(const uint8_t* begin, const uint8_t* firstObject);

// The word occurs anywhere in [from, to): a cheap test before a dictionary is
// read. Inline, so that the comparison of a constant word is compiled for its
// length: the scan makes it several times for every object of the file.
inline bool containsText(const uint8_t* from, const uint8_t* to, const char* word) {
  const size_t length = std::strlen(word);
  while (to - from >= static_cast<ptrdiff_t>(length)) {
    const void* hit = std::memchr(from, word[0], static_cast<size_t>(to - from) - length + 1);
    if (!hit) return false;
    const uint8_t* q = static_cast<const uint8_t*>(hit);
    if (std::memcmp(q, word, length) == 0) return true;
    from = q + 1;
  }
  return false;
}

#endif
