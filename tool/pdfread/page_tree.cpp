#include "tool/pdfread/page_tree.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

#include "tool/pdfread/chunks_ahead.h"
#include "tool/pdfread/dictionary.h"
#include "tool/pdfread/object_lookup.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/stream_object.h"
#include "tool/link/stop_poll.h"

namespace {

// The keys a tree node is read for, found in one pass over its dictionary;
// the four inheritable attributes come first, in the order of their bits.
const char* const kNodeKeys[] = {"/Resources", "/MediaBox", "/CropBox", "/Rotate", "/Type", "/Kids", "/Count"};
enum NodeKey { KEY_TYPE = 4, KEY_KIDS = 5, KEY_COUNT = 6, NODE_KEYS = 7 };

bool isDigit(uint8_t b) { return b >= '0' && b <= '9'; }

// examineKid: the body's dictionary runs to the end without closing.
constexpr int32_t DICTIONARY_NOT_CLOSED = -104;

bool isLookupFailure(int32_t status) {
  return status == DIAG_OBJECT_UNLISTED || status == DIAG_OBJECT_FREE || status == DIAG_OBJECT_COMPRESSED;
}

// A dictionary body: [*from, *to) its inside, or the code given.
int32_t openDictionary(const uint8_t* body, const uint8_t* end, const uint8_t** from, const uint8_t** to,
                       int32_t notDictionary, int32_t notClosed) {
  if (!body || end - body < 2 || body[0] != '<' || body[1] != '<') return notDictionary;
  *from = body + 2;
  *to = findDictEnd(*from, end);
  return *to ? 0 : notClosed;
}

// The first significant byte after the /Type key at key.
int32_t typeValue(const uint8_t* key, const uint8_t* end, const uint8_t** value, int32_t noType, int32_t noValue) {
  if (!key) return noType;
  *value = valueAfterKey(key, end);
  return *value ? 0 : noValue;
}

uint32_t ownAttributes(const uint8_t* const* found) {
  uint32_t flags = 0;
  for (int i = 0; i < 4; ++i)
    if (found[i]) flags |= 1u << i;
  return flags;
}

// The reference "n g R" at cursor: its numbers, the cursor left past the "R".
int32_t readReferenceAt(const uint8_t*& cursor, const uint8_t* end, int64_t* number, int64_t* generation,
                        int32_t noNumber, int32_t noGeneration, int32_t noSkip, int32_t noR) {
  *number = readNumber(cursor, end);
  if (*number < 0) return noNumber;
  *generation = readNumber(cursor, end);
  if (*generation < 0) return noGeneration;
  if (skipSpaceAndComments(cursor, end) < 0) return noSkip;
  if (*cursor != 'R') return noR;
  ++cursor;
  return 0;
}

// The /Kids value at value, in a buffer ending at end: just past its "[",
// with *arrayEnd the end of the buffer holding the array and *arrayObject
// the array's own object when /Kids names it by reference (-1 when direct);
// nullptr when it is no array.
const uint8_t* openKidsArray(const SourceImage& image, const XrefTable& table, const uint8_t* value,
                             const uint8_t* end, const uint8_t** arrayEnd, int64_t* arrayObject) {
  *arrayObject = -1;
  *arrayEnd = end;
  if (!value) return nullptr;
  if (*value == '[') return value + 1;
  int64_t number, generation;
  if (!readReferenceValue(value, end, &number, &generation)) return nullptr;
  const uint8_t* body = locateObjectBody(image, table, number, arrayEnd);
  if (!body || *body != '[') return nullptr;
  *arrayObject = number;
  return body + 1;
}

struct WalkFrame {
  const uint8_t* resume;     // just past the "R" of the node's reference in its parent's /Kids
  const uint8_t* bufferEnd;  // of the buffer holding the parent's /Kids
  InheritState state;        // in effect for the parent's array
  int64_t node;              // the parent /Pages node
  int64_t nodeOutput;        // the parent as the output names it: itself or its copy
  int64_t kidsOwner;         // the object holding the parent's /Kids array: nodeOutput or the array's own
  int64_t kidsSource;        // the same in the source: node or the array's own
};

enum NodeMark : uint8_t { MARK_ON_PATH = 1, MARK_ENTERED = 2, MARK_PAGE_LISTED = 4 };

// How many kids ahead of the one being read their objects are fetched into
// the cache: the kids of a large tree lie all over the file, and waiting for
// each one's bytes would cost more than reading them.
constexpr int PREFETCH_DISTANCE = 8;

// Reads references "n g R" of a /Kids array ahead of the walk, for nothing
// but a cache hint: it touches no status and stops at anything unusual.
struct KidsLookahead {
  const uint8_t* cursor = nullptr;  // nullptr: nothing more to look at
  const uint8_t* end = nullptr;
};

const uint8_t* skipBlanks(const uint8_t* p, const uint8_t* end) {
  while (p < end && isWhiteSpace(*p)) ++p;
  return p;
}

void prefetchNextKid(KidsLookahead* ahead, const SourceImage& image, const XrefTable& table) {
  const uint8_t* p = skipBlanks(ahead->cursor, ahead->end);
  int64_t number = 0;
  const uint8_t* digits = p;
  while (p < ahead->end && *p >= '0' && *p <= '9' && number <= MAX_OBJECT_NUMBER) number = number * 10 + (*p++ - '0');
  if (p == digits) {
    ahead->cursor = nullptr;
    return;
  }
  p = skipBlanks(p, ahead->end);
  digits = p;
  while (p < ahead->end && *p >= '0' && *p <= '9') ++p;
  p = skipBlanks(p, ahead->end);
  if (p == digits || p >= ahead->end || *p != 'R') {
    ahead->cursor = nullptr;
    return;
  }
  ahead->cursor = p + 1;
  prefetchObject(image, table, number);
}

// Start looking ahead in the array whose entries begin at kids.
void startLookahead(KidsLookahead* ahead, const uint8_t* kids, const uint8_t* end, const SourceImage& image,
                    const XrefTable& table) {
  ahead->cursor = kids;
  ahead->end = end;
  for (int i = 0; i < PREFETCH_DISTANCE && ahead->cursor; ++i) prefetchNextKid(ahead, image, table);
}

// What examineKid says of an object that is a page, read ahead by number on
// other threads: the walk of a dense file takes most of its time reading the
// page dictionaries.
struct PageAhead {
  const uint8_t* body;  // the "<<"; nullptr: not a page, or not read ahead
  uint32_t closeOffset;
  uint32_t rotateOffset;  // PageLine::NO_ROTATE_KEY: none
  uint32_t own;           // the inheritable attributes it defines itself
};

// What examineKid says of an object that is a /Pages node, read ahead with
// the pages. A deep tree has about as many nodes as pages, whose numbers need
// not rise in the walk's order: they are kept for the whole walk.
struct NodeAhead {
  const uint8_t* body;  // its "<<"
  uint32_t closeOffset;
  uint32_t kidsOffset;    // of its /Kids value
  uint32_t rotateOffset;  // PageLine::NO_ROTATE_KEY: none
  uint32_t own;           // the inheritable attributes it defines itself
};

// The nodes of one chunk, and for each object of the chunk its node's place
// in them plus one (0: no node).
struct NodeChunk {
  uint16_t place[ChunksAhead::CHUNK];
  size_t count;
  NodeAhead nodes[ChunksAhead::CHUNK];
};

// A chunk this full of nodes says the tree's nodes are numbered together:
// the chunks after it are read for their nodes even once the walk passed them.
constexpr size_t DENSE_NODES = ChunksAhead::CHUNK / 16;

struct PagesAheadSource {
  const SourceImage* image;
  const XrefTable* table;
  // a dictionary that does not close was searched to the image's end: the
  // objects after it, which may run there too, are left to the walk
  mutable std::atomic<bool> unclosedMet{false};
  // by chunk, its nodes once read (nullptr: none, or not yet); none without room for them
  std::atomic<NodeChunk*>* nodeChunks = nullptr;
  size_t chunkCount = 0;
  mutable std::atomic<bool> nodesDense{false};
};

// Keep the nodes read of chunk first..first + CHUNK - 1 for the walk, in a block of their size.
void keepNodesAhead(const PagesAheadSource& source, int64_t first, const NodeChunk* read) {
  const size_t chunk = static_cast<size_t>(first) >> ChunksAhead::SHIFT;
  source.nodesDense.store(read->count >= DENSE_NODES, std::memory_order_relaxed);
  if (read->count == 0 || chunk >= source.chunkCount) return;
  const size_t bytes = offsetof(NodeChunk, nodes) + read->count * sizeof(NodeAhead);
  NodeChunk* kept = static_cast<NodeChunk*>(platform::allocateBlock(bytes));
  if (!kept) return;
  std::memcpy(kept, read, bytes);
  source.nodeChunks[chunk].store(kept, std::memory_order_release);
}

void readPagesAhead(const void* context, int64_t first, uint8_t* records) {
  const PagesAheadSource* source = static_cast<const PagesAheadSource*>(context);
  const uint8_t* begin = source->image->begin();
  const uint8_t* end = source->image->end();
  const XrefTable& table = *source->table;
  // the nodes met, gathered here before they are kept in a block of their size
  NodeChunk* nodes = source->nodeChunks ? static_cast<NodeChunk*>(platform::allocateBlock(sizeof(NodeChunk))) : nullptr;
  if (nodes) {
    std::memset(nodes->place, 0, sizeof nodes->place);
    nodes->count = 0;
  }
  for (size_t k = 0; k < ChunksAhead::CHUNK; ++k) {
    PageAhead page{nullptr, 0, PageLine::NO_ROTATE_KEY, 0};
    const int64_t i = first + static_cast<int64_t>(k);
    // as locateObjectBody finds an object at its offset; the walk itself finds one a few bytes off
    const XrefEntry* entry = i >= 1 && i <= table.highest ? &table.entries[static_cast<size_t>(i)] : nullptr;
    const uint8_t* body = entry && entry->kind == XREF_IN_USE && entry->offset >= 0 &&
                                  !source->unclosedMet.load(std::memory_order_relaxed)
                              ? openObject(begin, end, entry->offset, i)
                              : nullptr;
    InheritState all;
    all.flags = INHERIT_RESOURCES | INHERIT_MEDIABOX | INHERIT_CROPBOX | INHERIT_ROTATE;
    const uint8_t* kids = nullptr;
    uint32_t pageFlags = 0;
    PageDictionary dictionary;
    const int32_t kind = body ? examineKid(body, end, i, &all, &kids, &pageFlags, &dictionary) : -102;
    if (kind == DICTIONARY_NOT_CLOSED) source->unclosedMet.store(true, std::memory_order_relaxed);
    if (kind == 0 && dictionary.close - body < INT32_MAX) {
      page.body = body;
      page.closeOffset = static_cast<uint32_t>(dictionary.close - body);
      if (dictionary.rotateKey) page.rotateOffset = static_cast<uint32_t>(dictionary.rotateKey - body);
      page.own = all.flags & ~pageFlags;
    }
    if (kind == 1 && nodes && dictionary.close - body < INT32_MAX && kids - body < INT32_MAX) {
      nodes->place[k] = static_cast<uint16_t>(nodes->count + 1);
      NodeAhead& node = nodes->nodes[nodes->count++];
      node.body = body;
      node.closeOffset = static_cast<uint32_t>(dictionary.close - body);
      node.kidsOffset = static_cast<uint32_t>(kids - body);
      node.own = 0;
      for (int a = 0; a < 4; ++a)
        if (all.from[a] == i) node.own |= 1u << a;
      node.rotateOffset = (node.own & INHERIT_ROTATE) && all.rotateKey ? static_cast<uint32_t>(all.rotateKey - body)
                                                                       : PageLine::NO_ROTATE_KEY;
    }
    std::memcpy(records + k * sizeof page, &page, sizeof page);
  }
  if (nodes) {
    keepNodesAhead(*source, first, nodes);
    platform::releaseBlock(nodes);
  }
}

struct Walk {
  const SourceImage& image;
  const XrefTable& table;
  Array<WalkFrame> frames;
  size_t depth = 0;
  Array<PageLine> pages;
  size_t pageCount = 0;
  Array<uint8_t> marks;  // NodeMark bits by object number
  int64_t pageHint = 1024;  // first capacity of the page list
  Array<KidReference> copiedKids;
  size_t copiedKidCount = 0;
  int64_t copiedBytes = 0;  // of the objects copied so far
  int64_t brokenKids = 0;
  int64_t unreadableKids = 0;
  ChunksAhead* pagesAhead = nullptr;
  const PagesAheadSource* nodesAhead = nullptr;
  Array<NodeRotateKey> rotateKeys;
  size_t rotateKeyCount = 0;
  int64_t lastRotateFrom = 0;  // the node of the last entry of rotateKeys
  bool rotateKeysCut = false;  // memory ran short: no entry is added any more
};


// The kid as examineKid would take it, when read ahead as a page: its body, dictionary and flags.
bool pageReadAhead(Walk& w, int64_t kid, const InheritState& state, const uint8_t** body, uint32_t* pageFlags,
                   PageDictionary* dictionary) {
  const uint8_t* record = w.pagesAhead ? w.pagesAhead->record(kid) : nullptr;
  if (!record) return false;
  PageAhead page;
  std::memcpy(&page, record, sizeof page);
  if (!page.body) return false;
  *body = page.body;
  dictionary->open = page.body + 2;
  dictionary->close = page.body + page.closeOffset;
  dictionary->rotateKey = page.rotateOffset == PageLine::NO_ROTATE_KEY ? nullptr : page.body + page.rotateOffset;
  *pageFlags = state.flags & ~page.own;
  return true;
}

// The kid as examineKid would take it, when read ahead as a node: its body,
// the start of its /Kids value, its dictionary's end and the state its kids inherit.
bool nodeReadAhead(Walk& w, int64_t kid, InheritState* state, const uint8_t** body, const uint8_t** kids,
                   PageDictionary* dictionary) {
  const size_t chunk = static_cast<size_t>(kid) >> ChunksAhead::SHIFT;
  if (!w.nodesAhead || kid < 1 || chunk >= w.nodesAhead->chunkCount) return false;
  const NodeChunk* nodes = w.nodesAhead->nodeChunks[chunk].load(std::memory_order_acquire);
  if (!nodes) return false;
  const size_t place = nodes->place[static_cast<size_t>(kid) & (ChunksAhead::CHUNK - 1)];
  if (place == 0) return false;
  const NodeAhead& node = nodes->nodes[place - 1];
  *body = node.body;
  *kids = node.body + node.kidsOffset;
  dictionary->close = node.body + node.closeOffset;
  for (int i = 0; i < 4; ++i)
    if (node.own & (1u << i)) state->from[i] = kid;
  if (node.own & INHERIT_ROTATE) {
    state->rotateKey = node.rotateOffset == PageLine::NO_ROTATE_KEY ? nullptr : node.body + node.rotateOffset;
    state->rotateEnd = w.image.end();
  }
  state->flags |= node.own;
  return true;
}

// Start looking ahead in the array of a node, except while the objects are
// read ahead: the walk then reads no kid's bytes it finds read, and a deep
// tree's short arrays cost more to look ahead in, each entry looked up
// waiting on memory, than it saves.
void startNodeLookahead(KidsLookahead* ahead, const uint8_t* kids, const uint8_t* end, const Walk& w) {
  if (w.pagesAhead) {
    ahead->cursor = nullptr;
    return;
  }
  startLookahead(ahead, kids, end, w.image, w.table);
}

// The number a direct node's own attributes are noted under: none.
constexpr int64_t DIRECT_NODE = -2;

// What copies may hold beyond the source's size: room for the repeats of a small file.
constexpr int64_t COPY_SLACK = 1 << 20;

// Append value to a growable table whose used length is *used.
template <typename T>
bool appendTo(Array<T>* table, size_t* used, const T& value, size_t first) {
  if (table->empty()) {
    if (!table->allocate(first)) return false;
  } else if (*used == table->count() && !table->grow(table->count())) {
    return false;
  }
  (*table)[(*used)++] = value;
  return true;
}

// A tree object met again: the further position gets a copy of its own, and
// the /Kids entry at [refStart, refEnd) of owner names the copy. Answers the
// copy's number, or -1 when the copies would hold more bytes than the source
// or more numbers than a file may have (a tree that repeats its subtrees
// multiplies without bound).
int64_t copyForRepeat(Walk& w, int64_t object, int64_t bytes, int64_t owner, const uint8_t* refStart,
                      const uint8_t* refEnd, const uint8_t* body = nullptr) {
  const int64_t highest = w.table.highest;
  const int64_t copies = static_cast<int64_t>(w.copiedKidCount);
  w.copiedBytes += bytes;
  if (w.copiedBytes > w.image.length() + COPY_SLACK || highest + copies >= MAX_OBJECT_NUMBER) return -1;
  const int64_t copy = highest + 1 + copies;
  if (!appendTo(&w.copiedKids, &w.copiedKidCount, KidReference{owner, refStart, refEnd, copy, object, body}, 64)) return -2;
  return copy;
}

// Note where the page just listed takes its /Rotate from when that changed.
// The list is sized for the pages still to come once its first room is full:
// many steps of fresh memory cost more than the notes save. Without memory it
// ends there, and the nodes after it are read again.
void noteRotateFrom(Walk& w, const InheritState& state) {
  const int64_t node = state.from[FROM_ROTATE];
  if (node == w.lastRotateFrom || w.rotateKeysCut) return;
  w.lastRotateFrom = node;
  // a node whose buffer is too long for the length is read again
  if (!state.rotateKey || static_cast<uint64_t>(state.rotateEnd - state.rotateKey) > UINT32_MAX) return;
  if (w.rotateKeys.empty()) {
    if (!w.rotateKeys.allocate(256)) w.rotateKeysCut = true;
  } else if (w.rotateKeyCount == w.rotateKeys.count()) {
    // as many notes a page as so far, for the pages the root's /Count still promises
    const uint64_t pagesSoFar = w.pageCount > 0 ? w.pageCount : 1;
    const uint64_t hint = static_cast<uint64_t>(w.pageHint);
    size_t more = w.rotateKeyCount;
    if (hint > pagesSoFar) {
      const uint64_t expected = w.rotateKeyCount * (hint - pagesSoFar) / pagesSoFar + 64;
      if (expected > more) more = static_cast<size_t>(expected < hint ? expected : hint);
    }
    if (!w.rotateKeys.grow(more)) w.rotateKeysCut = true;
  }
  if (w.rotateKeysCut) return;
  w.rotateKeys[w.rotateKeyCount++] =
      NodeRotateKey{state.rotateKey, static_cast<int32_t>(node), static_cast<uint32_t>(state.rotateEnd - state.rotateKey)};
}

int32_t addPage(Walk& w, int64_t number, int64_t output, int64_t generation, uint32_t flags,
                const InheritState& state, const PageDictionary& dictionary, const uint8_t* bufferEnd) {
  if (w.pages.empty()) {
    if (!w.pages.allocate(static_cast<size_t>(w.pageHint))) return DIAG_TREE_LIST_NO_MEMORY;
  } else if (w.pageCount == w.pages.count() && !w.pages.grow(w.pages.count())) {
    return DIAG_TREE_LIST_GROW_NO_MEMORY;
  }
  PageLine& line = w.pages[w.pageCount++];
  line.objectNumber = static_cast<int32_t>(number);
  line.outputNumber = static_cast<int32_t>(output);
  line.generation = generation < 0 || generation > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(generation);
  line.flags = flags;
  for (int i = 0; i < 4; ++i) line.from[i] = static_cast<int32_t>(state.from[i]);
  line.bufferEnd = bufferEnd;
  // a dictionary too long for the offsets is found again by whoever needs it
  const bool noted = dictionary.open && dictionary.close && dictionary.close - dictionary.open < INT32_MAX;
  line.dictOpen = noted ? dictionary.open : nullptr;
  line.closeOffset = noted ? static_cast<uint32_t>(dictionary.close - dictionary.open) : 0;
  line.rotateOffset = noted && dictionary.rotateKey ? static_cast<uint32_t>(dictionary.rotateKey - dictionary.open)
                                                    : PageLine::NO_ROTATE_KEY;
  if (flags & INHERIT_ROTATE) noteRotateFrom(w, state);
  return 0;
}

int32_t pushFrame(Walk& w, const WalkFrame& frame) {
  if (w.frames.empty()) {
    if (!w.frames.allocate(64)) return DIAG_TREE_STACK_NO_MEMORY;
  } else if (w.depth == w.frames.count() && !w.frames.grow(w.frames.count())) {
    return DIAG_TREE_STACK_GROW_NO_MEMORY;
  }
  w.frames[w.depth++] = frame;
  return 0;
}

// From the catalog to the root /Pages node: its number, /Count, state and
// the start of its /Kids array.
int32_t openRoot(Walk& w, int64_t rootNumber, int64_t* rootPages, int64_t* count, InheritState* state,
                 const uint8_t** kids, const uint8_t** kidsEnd, int64_t* kidsObject) {
  const uint8_t* end = nullptr;
  const uint8_t* body = locateObjectBody(w.image, w.table, rootNumber, &end);
  if (!body) return isLookupFailure(lastStatus) ? -111 : -112;
  const uint8_t *from, *to, *value;
  // the object the trailer names is the catalog even with its /Type
  // misspelled or missing: its /Pages must still lead to a page tree
  int32_t rc = openDictionary(body, end, &from, &to, -113, -114);
  if (rc != 0) return rc;

  const uint8_t* key = findKey("/Pages", from, to);
  if (!key) return -119;
  const uint8_t* cursor = valueAfterKey(key, end);
  if (!cursor) return -120;
  int64_t generation;
  rc = readReferenceAt(cursor, end, rootPages, &generation, -120, -121, -122, -123);
  if (rc != 0) return rc;

  body = locateObjectBody(w.image, w.table, *rootPages, &end);
  if (!body) return isLookupFailure(lastStatus) ? -124 : -125;
  rc = openDictionary(body, end, &from, &to, -126, -127);
  const uint8_t* found[NODE_KEYS];
  if (rc == 0) {
    findKeys(kNodeKeys, NODE_KEYS, from, to, found);
    rc = typeValue(found[KEY_TYPE], end, &value, -128, -129);
  }
  // a root without /Type that has /Kids is walked, as viewers walk it
  if (rc == -128 && found[KEY_KIDS]) {
    rc = 0;
    value = nullptr;
  }
  const bool typedPages = rc == 0 && value && valueIsName(value, end, "/Pages");
  const bool typedPage = rc == 0 && value && valueIsName(value, end, "/Page");
  // a dictionary that is no node (an action, say) lists no page: viewers show
  // a document without pages; a lone page in its place is left to fail
  if ((rc == -128 || rc == 0) && !found[KEY_KIDS] && !typedPages && !typedPage) {
    *count = 0;
    *kids = nullptr;
    return 0;
  }
  if (rc != 0) return rc;
  if (value && !typedPages) return -130;

  *count = -1;
  // the value may end right at the ">>", so it is read against the buffer end
  if ((key = found[KEY_COUNT])) {
    cursor = valueAfterKey(key, end);
    *count = cursor ? readNumber(cursor, end) : -1;
    if (*count < 0) return -131;
  }
  state->flags = ownAttributes(found);
  for (int i = 0; i < 4; ++i) state->from[i] = *rootPages;
  state->rotateKey = found[FROM_ROTATE];
  state->rotateEnd = end;

  // a root node without a /Kids array holds no page, as a deeper one is passed over
  *kids = nullptr;
  key = found[KEY_KIDS];
  if (!key) return 0;
  *kids = openKidsArray(w.image, w.table, valueAfterKey(key, end), end, kidsEnd, kidsObject);
  return 0;
}

int32_t walk(Walk& w, int64_t rootNumber, int64_t* count) {
  int64_t node;
  InheritState state;
  const uint8_t* cursor = nullptr;
  const uint8_t* end = nullptr;
  int64_t kidsObject = -1;
  int32_t rc = openRoot(w, rootNumber, &node, count, &state, &cursor, &end, &kidsObject);
  if (rc != 0 || !cursor) return rc;
  int64_t nodeOutput = node;
  int64_t kidsOwner = kidsObject >= 0 ? kidsObject : node;
  int64_t kidsSource = kidsOwner;
  // size the list for the /Count the root claims, as far as the bytes could hold
  // so many references ("n 0 R ")
  if (*count > w.pageHint) w.pageHint = *count < w.image.length() / 6 ? *count : w.image.length() / 6 + 1;
  if (!w.marks.allocate(static_cast<size_t>(w.table.highest) + 1, 0)) return DIAG_TREE_STACK_NO_MEMORY;
  w.marks[static_cast<size_t>(node)] = MARK_ON_PATH | MARK_ENTERED;
  KidsLookahead ahead;
  startNodeLookahead(&ahead, cursor, end, w);

  for (int64_t step = 1;; ++step) {
    if (stopRequestedWhileReading(step)) return DIAG_STOPPED;
    if (ahead.cursor) prefetchNextKid(&ahead, w.image, w.table);
    // where the reference starts, should it name a copy; most often a single
    // space comes before it, and only blanks (all below "!") or a comment need the scan
    if (cursor < end && *cursor == ' ') ++cursor;
    if (cursor < end && (*cursor <= ' ' || *cursor == '%')) skipSpaceAndComments(cursor, end);
    const uint8_t* refStart = cursor;
    int64_t kid = readNumber(cursor, end);
    if (kid < 0 && cursor + 1 < end && cursor[0] == '<' && cursor[1] == '<') {
      // a page written as a direct dictionary (invalid, but readers show it)
      // becomes an object of its own, which the array names, and so does a
      // direct node, whose kids are walked. The kids after it are read on.
      const uint8_t* dictionaryStart = cursor;
      const uint8_t* after = skipValue(cursor, end);
      if (!after) return -137;
      cursor = after;
      InheritState pageState = state;
      const uint8_t* kids = nullptr;
      uint32_t pageFlags = 0;
      PageDictionary dictionary;
      // own attributes of a direct node are marked with a number no object has
      const int32_t kind = examineKid(dictionaryStart, end, DIRECT_NODE, &pageState, &kids, &pageFlags, &dictionary);
      if (kind == 1) {
        for (int i = 0; i < 4; ++i)
          if (pageState.from[i] == DIRECT_NODE) return DIAG_TREE_DIRECT_NODE;
        const uint8_t* nodeKidsEnd = nullptr;
        int64_t nodeKidsObject = -1;
        const uint8_t* nodeKids = openKidsArray(w.image, w.table, kids, end, &nodeKidsEnd, &nodeKidsObject);
        if (!nodeKids) continue;
        if (static_cast<int64_t>(w.depth) + 1 >= MAX_TREE_DEPTH) return DIAG_TREE_DEPTH;
        // the node becomes an object of its own too, which holds its kids' renamed entries
        const int64_t output = copyForRepeat(w, kidsSource, after - dictionaryStart, kidsOwner, dictionaryStart, after,
                                             dictionaryStart);
        if (output < 0) return output == -1 ? DIAG_TREE_SHARED : DIAG_TREE_LIST_GROW_NO_MEMORY;
        rc = pushFrame(w, WalkFrame{cursor, end, state, node, nodeOutput, kidsOwner, kidsSource});
        if (rc != 0) return rc;
        nodeOutput = output;
        kidsOwner = output;
        if (nodeKidsObject >= 0) kidsOwner = kidsSource = nodeKidsObject;
        cursor = nodeKids;
        end = nodeKidsEnd;
        startNodeLookahead(&ahead, cursor, end, w);
        continue;
      }
      if (kind != 0) continue;
      const int64_t output = copyForRepeat(w, kidsSource, after - dictionaryStart, kidsOwner, dictionaryStart, after,
                                           dictionaryStart);
      if (output < 0) return output == -1 ? DIAG_TREE_SHARED : DIAG_TREE_LIST_GROW_NO_MEMORY;
      rc = addPage(w, kidsSource, output, 0, pageFlags, state, dictionary, end);
      if (rc != 0) return rc;
      continue;
    }
    if (kid < 0) {
      if (w.depth == 0) break;  // the root's array ends at whatever is not a reference
      if (cursor >= end || skipSpaceAndComments(cursor, end) < 0) return -135;
      if (*cursor != ']') return -136;
      const WalkFrame& frame = w.frames[--w.depth];
      // a direct node's frame returns to its holder, still on the path
      if (frame.node != node) w.marks[static_cast<size_t>(node)] &= static_cast<uint8_t>(~MARK_ON_PATH);
      cursor = frame.resume;
      end = frame.bufferEnd;
      state = frame.state;
      node = frame.node;
      nodeOutput = frame.nodeOutput;
      kidsOwner = frame.kidsOwner;
      kidsSource = frame.kidsSource;
      startNodeLookahead(&ahead, cursor, end, w);
      continue;
    }
    int64_t generation = readNumber(cursor, end);
    if (generation < 0) return -140;
    if (skipSpaceAndComments(cursor, end) < 0) return -141;
    if (*cursor != 'R') return -142;
    ++cursor;

    InheritState kidState = state;
    const uint8_t* kids = nullptr;
    const uint8_t* kidsEnd = nullptr;
    uint32_t pageFlags = 0;
    PageDictionary dictionary;
    const uint8_t* kidEnd = w.image.end();
    const uint8_t* body = nullptr;
    int32_t kind = 0;
    // nodes first: asking for a page passes the pages' earlier chunks
    if (nodeReadAhead(w, kid, &kidState, &body, &kids, &dictionary)) {
      kind = 1;
    } else if (pageReadAhead(w, kid, state, &body, &pageFlags, &dictionary)) {
      // the root's kids are read ahead again: looking ahead among them costs more than it saves
      if (w.depth == 0) ahead.cursor = nullptr;
    } else {
      // the read-ahead fell behind (a busy machine): the root's next kids are fetched meanwhile
      if (w.depth == 0 && w.pagesAhead && !ahead.cursor) startLookahead(&ahead, cursor, end, w.image, w.table);
      // a kid that can't be read shows no page in viewers; the pages around it
      // are still listed
      body = locateObjectBody(w.image, w.table, kid, &kidEnd);
      if (!body) {
        if (!isLookupFailure(lastStatus)) ++w.brokenKids;
        continue;
      }
      kind = examineKid(body, kidEnd, kid, &kidState, &kids, &pageFlags, &dictionary);
    }
    if (kind < 0) ++w.unreadableKids;
    if (kind == 1) {
      kids = openKidsArray(w.image, w.table, kids, kidEnd, &kidsEnd, &kidsObject);
      // a node without a /Kids array lists no page
      if (!kids) continue;
    }
    if (kind < 0) continue;
    uint8_t& mark = w.marks[static_cast<size_t>(kid)];
    int64_t output = kid;
    if (kind == 0) {
      if (mark & MARK_PAGE_LISTED) {
        output = copyForRepeat(w, kid, dictionary.close - body, kidsOwner, refStart, cursor);
        if (output < 0) return output == -1 ? DIAG_TREE_SHARED : DIAG_TREE_LIST_GROW_NO_MEMORY;
      }
      mark |= MARK_PAGE_LISTED;
      rc = addPage(w, kid, output, generation, pageFlags, state, dictionary, kidEnd);
      if (rc != 0) return rc;
      continue;
    }
    if (mark & MARK_ON_PATH) return DIAG_TREE_CYCLE;
    // a node met again repeats its whole subtree: it and every object under it
    // are copies at this position
    if (mark & MARK_ENTERED) {
      output = copyForRepeat(w, kid, dictionary.close - body, kidsOwner, refStart, cursor);
      if (output < 0) return output == -1 ? DIAG_TREE_SHARED : DIAG_TREE_LIST_GROW_NO_MEMORY;
      // the copy's kids would be renamed in the array the original shares with it
      if (kidsObject >= 0) return DIAG_TREE_SHARED;
    }
    // the root is the first level, each frame one more
    if (static_cast<int64_t>(w.depth) + 1 >= MAX_TREE_DEPTH) return DIAG_TREE_DEPTH;
    rc = pushFrame(w, WalkFrame{cursor, end, state, node, nodeOutput, kidsOwner, kidsSource});
    if (rc != 0) return rc;
    mark = MARK_ON_PATH | MARK_ENTERED;
    node = kid;
    nodeOutput = output;
    kidsOwner = kidsObject >= 0 ? kidsObject : output;
    kidsSource = kidsObject >= 0 ? kidsObject : kid;
    state = kidState;
    cursor = kids;
    end = kidsEnd;
    startNodeLookahead(&ahead, cursor, end, w);
  }
  return 0;
}

}  // namespace

int32_t examineKid(const uint8_t* body, const uint8_t* bufferEnd, int64_t objectNumber, InheritState* state,
                   const uint8_t** kidsStart, uint32_t* pageFlags, PageDictionary* page) {
  const uint8_t *from, *to, *value;
  const uint8_t* found[NODE_KEYS];
  int32_t rc = body ? openDictionary(body, bufferEnd, &from, &to, -103, DICTIONARY_NOT_CLOSED) : -102;
  if (rc != 0) {
    lastStatus = rc;
    return rc;
  }
  findKeys(kNodeKeys, KEY_KIDS + 1, from, to, found);
  // as viewers take a kid: /Type /Page is a page, else one with /Kids a
  // node and any other dictionary a page, whatever its /Type says
  const bool typedPage =
      typeValue(found[KEY_TYPE], bufferEnd, &value, -105, -106) == 0 && valueIsName(value, bufferEnd, "/Page");
  uint32_t own = ownAttributes(found);
  if (!typedPage && found[KEY_KIDS]) {
    for (int i = 0; i < 4; ++i)
      if (own & (1u << i)) state->from[i] = objectNumber;
    if (own & INHERIT_ROTATE) {
      state->rotateKey = found[FROM_ROTATE];
      state->rotateEnd = bufferEnd;
    }
    state->flags |= own;
    const uint8_t* cursor = valueAfterKey(found[KEY_KIDS], bufferEnd);
    if (!cursor) {
      lastStatus = -107;
      return -107;
    }
    if (*cursor != '[' && !isDigit(*cursor)) {
      lastStatus = -109;
      return -109;
    }
    *kidsStart = cursor;
    if (page) page->close = to;
    lastStatus = 0;
    return 1;
  }
  *pageFlags = state->flags & ~own;
  if (page) {
    page->open = from;
    page->close = to;
    page->rotateKey = found[3];
  }
  lastStatus = 0;
  return 0;
}

int64_t walkPageTree(const SourceImage& image, int64_t rootNumber, const XrefTable& table, PageList* pages) {
  *pages = PageList();
  Walk w{image, table, {}, 0, {}, 0, {}, 1024, {}, 0, 0, 0, 0, nullptr, nullptr, {}, 0, 0, false};
  PagesAheadSource source{&image, &table, {false}, nullptr, 0, {false}};
  ChunksAhead pagesAhead;
  Block nodeChunks;
  const int workers = chunksAheadWorkers(table.highest, image.length());
  // pages in object streams are read from their decoded streams, never ahead
  if (table.objectStreams.aheadCount == 0 && workers > 0) {
    const size_t chunks = (static_cast<size_t>(table.highest) >> ChunksAhead::SHIFT) + 1;
    if (nodeChunks.allocate(chunks * sizeof(std::atomic<NodeChunk*>))) {
      source.nodeChunks = reinterpret_cast<std::atomic<NodeChunk*>*>(nodeChunks.data());
      for (size_t c = 0; c < chunks; ++c) new (&source.nodeChunks[c]) std::atomic<NodeChunk*>(nullptr);
      source.chunkCount = chunks;
    }
    pagesAhead.start(table.highest, sizeof(PageAhead), readPagesAhead, &source, workers, &source.nodesDense);
  }
  if (pagesAhead.running()) {
    w.pagesAhead = &pagesAhead;
    w.nodesAhead = &source;
  }
  int64_t count = -1;
  int32_t rc = walk(w, rootNumber, &count);
  pagesAhead.stop();
  for (size_t c = 0; c < source.chunkCount; ++c)
    if (NodeChunk* kept = source.nodeChunks[c].load()) platform::releaseBlock(kept);
  // a list that /Count sized right is handed over as it is; a tree without
  // pages is a document without pages, and its list is empty
  const bool exact = rc == 0 && w.pageCount == w.pages.count();
  if (rc == 0 && !exact && w.pageCount > 0 && !pages->pages.allocate(w.pageCount)) rc = DIAG_TREE_COPY_NO_MEMORY;
  if (rc != 0) {
    *pages = PageList();
    lastStatus = rc;
    return -1;
  }
  if (exact) {
    pages->pages = static_cast<Array<PageLine>&&>(w.pages);
  } else if (w.pageCount > 0) {
    std::memcpy(pages->pages.data(), w.pages.data(), w.pageCount * sizeof(PageLine));
  }
  pages->copiedKids = static_cast<Array<KidReference>&&>(w.copiedKids);
  pages->copiedKidCount = w.copiedKidCount;
  pages->brokenKids = w.brokenKids;
  pages->unreadableKids = w.unreadableKids;
  pages->rotateKeys = static_cast<Array<NodeRotateKey>&&>(w.rotateKeys);
  pages->rotateKeyCount = w.rotateKeyCount;
  lastStatus = 0;
  return count >= 0 ? count : static_cast<int64_t>(w.pageCount);
}

const NodeRotateKey* takeNodeRotateKey(const PageList& pages, size_t* next, int64_t node) {
  if (*next >= pages.rotateKeyCount || pages.rotateKeys[*next].node != node) return nullptr;
  const NodeRotateKey* taken = &pages.rotateKeys[(*next)++];
#if defined(__GNUC__)
  // the nodes' bytes were read long ago: fetch those of the ones to come while this one is read
  constexpr size_t KEYS_AHEAD = 8;
  if (*next + KEYS_AHEAD < pages.rotateKeyCount) __builtin_prefetch(pages.rotateKeys[*next + KEYS_AHEAD].key);
#endif
  return taken;
}
