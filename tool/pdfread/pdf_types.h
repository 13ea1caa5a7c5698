// What the reader knows of one source file: its bytes, the merged
// cross-reference, the trailer's references and the list of pages.
#ifndef ORVANE_PDFREAD_PDF_TYPES_H
#define ORVANE_PDFREAD_PDF_TYPES_H

#include <cstdint>

#include "platform/block.h"
#include "tool/pdfread/object_stream.h"

// The source file's bytes in one block: begin and end (one past the last).
struct SourceImage {
  Block block;
  // The image's bytes when fewer than the block holds (the rebuild writes
  // its table in place of the old one); SIZE_MAX: the whole block.
  size_t usedLength = SIZE_MAX;
  const uint8_t* begin() const { return block.data(); }
  const uint8_t* end() const { return block.data() + size(); }
  int64_t length() const { return static_cast<int64_t>(size()); }
  size_t size() const { return usedLength < block.size() ? usedLength : block.size(); }
};

// Kind of a cross-reference entry; the letters are the type bytes of the file.
enum XrefKind : uint8_t {
  XREF_UNLISTED = 0,     // no section lists this number
  XREF_FREE = 'f',
  XREF_IN_USE = 'n',
  XREF_COMPRESSED = 'c'  // inside an object stream: offset = stream's number, generation = index
};

struct XrefEntry {
  int64_t offset;       // byte offset in the SourceImage (free: next free number)
  uint32_t generation;  // as written
  uint8_t kind;         // XrefKind
};

// Highest object number a cross-reference may list (the PDF standard's limit).
constexpr int64_t MAX_OBJECT_NUMBER = 8388607;

// The merged cross-reference: one entry per object number 0..highest, the
// newest section's entry for each number; unlisted numbers are XREF_UNLISTED.
// highest is the highest number listed (N), -1 when empty.
struct XrefTable {
  Array<XrefEntry> entries;
  int64_t highest = -1;
  int64_t listedCount = 0;  // numbers that some section lists
  bool fromStreams = false; // the newest section was a cross-reference stream
  mutable ObjectStreamCache objectStreams;  // decoded object streams, filled by lookups
};

struct TrailerRefs {
  int64_t rootNumber = -1;
  int64_t rootGeneration = -1;
  int64_t infoNumber = -1;
  int64_t infoGeneration = -1;
  bool encrypted = false;  // an /Encrypt entry other than null
  // The newest /Encrypt value met, from its first byte to just after it, as
  // offsets in the image; -1 until one is met (encryptTo -1: malformed).
  int64_t encryptFrom = -1;
  int64_t encryptTo = -1;
  // The newest trailer dictionary (or cross-reference stream dictionary),
  // from just after its "<<" to its ">>", as offsets in the image; the /Info
  // and /ID of the document are this one's. -1 until a trailer is read.
  int64_t trailerFrom = -1;
  int64_t trailerTo = -1;
};

// Attributes a page may take from an ancestor /Pages node.
enum InheritFlags : uint32_t {
  INHERIT_RESOURCES = 1,
  INHERIT_MEDIABOX = 2,
  INHERIT_CROPBOX = 4,
  INHERIT_ROTATE = 8
};

enum InheritSlot { FROM_RESOURCES = 0, FROM_MEDIABOX = 1, FROM_CROPBOX = 2, FROM_ROTATE = 3 };

// One page in document order; from[] names the nearest ancestor supplying
// each inherited attribute (meaningful where its bit is set in flags). Kept
// small: a document of a million pages holds a million of them.
struct PageLine {
  // As the walk found the page's dictionary: the start of its entries (nullptr
  // when not noted) and the end of the buffer holding it; its closing ">>" and
  // its own /Rotate key (the last) are counted from the start.
  const uint8_t* dictOpen;
  const uint8_t* bufferEnd;
  int32_t objectNumber;  // the page object in the source
  int32_t outputNumber;  // the same, or the copy that stands for this position
  uint32_t generation;
  uint32_t closeOffset;
  uint32_t rotateOffset;  // NO_ROTATE_KEY: none
  uint32_t flags;
  int32_t from[4];

  static constexpr uint32_t NO_ROTATE_KEY = UINT32_MAX;
  const uint8_t* dictClose() const { return dictOpen ? dictOpen + closeOffset : nullptr; }
  const uint8_t* rotateKey() const { return dictOpen && rotateOffset != NO_ROTATE_KEY ? dictOpen + rotateOffset : nullptr; }
};

// A /Kids entry "n g R" that names a copy in the output: the node object
// (or node copy) owning the array, the reference's bytes, the copy's number
// and the object it repeats. A page written as a direct dictionary in /Kids
// is such an entry too: the dictionary's bytes are the entry, source is the
// object holding them and body their "<<" (nullptr: the copy repeats source whole).
struct KidReference {
  int64_t owner;
  const uint8_t* start;
  const uint8_t* end;
  int64_t copy;
  int64_t source;
  const uint8_t* body;
};

// Where the /Pages node that pages inherit /Rotate from holds its (last)
// entry, as the walk read it: the pages take the value from there without
// the node's dictionary being found and searched again.
struct NodeRotateKey {
  const uint8_t* key;
  int32_t node;
  uint32_t length;  // from key to the end of the buffer holding the node
};

struct PageList {
  Array<PageLine> pages;  // exactly the pages found
  // Tree objects met again at a further position get copies numbered after
  // the table's highest number, in the order of copiedKids.
  Array<KidReference> copiedKids;
  size_t copiedKidCount = 0;
  // Kids listed in use whose object does not stand where the table says:
  // passed over, which a rebuilt table may set right.
  int64_t brokenKids = 0;
  // Kids whose object stands there but reads as no dictionary: passed over too.
  int64_t unreadableKids = 0;
  // In page order, the node each page inheriting /Rotate takes it from, once
  // for each run of such pages with the same node; shorter than that when
  // memory ran short, and the rest are read again.
  Array<NodeRotateKey> rotateKeys;
  size_t rotateKeyCount = 0;
};

#endif
