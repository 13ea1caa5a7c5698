#include "tool/repair/object_scan.h"

#include <atomic>
#include <cstring>

#include "platform/platform.h"
#include "tool/link/stop_poll.h"
#include "tool/pdfread/dictionary.h"
#include "tool/pdfread/object_end.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/scan_tokens.h"
#include "tool/repair/rebuild.h"

namespace {

constexpr size_t TABLE_STEP = 3276;
// Object numbers above the file's size in bytes (or this, for small files)
// are not taken from a scan.
constexpr int64_t SMALL_FILE_NUMBERS = 65536;
// More threads only crowd the ones that make the mapping's pages present.
constexpr int SCAN_THREADS = 8;
// A larger file takes larger shares.
constexpr size_t MOST_PIECES = 64;
constexpr size_t LIST_ROOM_BYTES = 1024;

using scan_tokens::isSpace;
bool isDigit(uint8_t b) { return b >= '0' && b <= '9'; }

// "/" and word in [from, to): found by the word's first letter, rarer than "/".
bool containsName(const uint8_t* from, const uint8_t* to, const char* word) {
  const size_t length = std::strlen(word);
  for (const uint8_t* p = from + 1; to - p >= static_cast<ptrdiff_t>(length);) {
    const void* hit = std::memchr(p, word[0], static_cast<size_t>(to - p) - length + 1);
    if (!hit) return false;
    const uint8_t* q = static_cast<const uint8_t*>(hit);
    if (q[-1] == '/' && std::memcmp(q, word, length) == 0) return true;
    p = q + 1;
  }
  return false;
}

bool isEncryptionDictionary(const uint8_t* from, const uint8_t* to) {
  // most dictionaries hold neither name: cheaper than reading their entries
  if (!containsName(from, to, "Encrypt") && !containsName(from, to, "Filter")) return false;
  if (dictionaryValue(from, to, "/Encrypt")) return true;  // a cross-reference stream's dictionary
  const uint8_t* filter = dictionaryValue(from, to, "/Filter");
  if (!filter) return false;
  if (valueIsName(filter, to, "/Standard"))
    return dictionaryValue(from, to, "/O") && dictionaryValue(from, to, "/U");
  return valueIsName(filter, to, "/Adbe.PubSec");
}

enum : uint8_t {
  NAMES_ENCRYPTION = 1,       // the bytes before the header name /Encrypt
  ENCRYPTION_DICTIONARY = 2,  // the object is an encryption dictionary
  PLAIN_TYPE = 4,             // its dictionary is neither an object stream's nor a cross-reference stream's
  OPEN_OBJECT = 8,            // no "endobj": the next part of the file begins at its end
  CATALOG = 16,               // a "/Catalog" name stands in it
  HAS_DICTIONARY = 32,        // it is a dictionary
  NOTED = 64,                 // it has a note (ObjectNote)
};

// One object as the scan met it, with what its own bytes and those before
// it tell; what depends on the objects before it is left to takeObject.
struct ScannedObject {
  const uint8_t* header;
  size_t length;  // from the header to its end
  int32_t number;
  uint16_t generation;
  uint8_t flags;
  const uint8_t* end() const { return header + length; }
};

// The same in a piece's list, which holds one for each object of its stretch:
// its header's place from the piece's start.
struct PieceObject {
  uint32_t at;
  uint32_t length;
  int32_t number;
  uint16_t generation;
  uint8_t flags;
};

constexpr int64_t PAGES_UNWRITTEN = INT64_MIN;

// What few objects tell besides: the old trailer before it, the dictionary
// of an object or cross-reference stream, what the search for a page tree's
// number in a dictionary found (and wrote, also when it found none).
struct ObjectNote {
  size_t object = 0;  // in its piece's list
  bool hasTrailer = false;
  OldTrailer trailer;
  const uint8_t* dictFrom = nullptr;
  const uint8_t* dictTo = nullptr;
  bool namesTree = false;
  int64_t pages = PAGES_UNWRITTEN;
};

// From the header that a search from `from` found: 0 and the object, with
// its note when it needs one (NOTED), or -1 when the object has no end.
int readScannedObject(const uint8_t* from, const uint8_t* header, const HeaderFound& found, const uint8_t* end,
                      ScanMemo* memo, ScannedObject* object, ObjectNote* note) {
  ObjectExtent extent;
  if (findObjectEnd(header, end, &extent, memo, &found) != 0) {
    lastStatus = 0;
    return -1;
  }
  *note = ObjectNote();
  object->header = header;
  object->length = static_cast<size_t>(extent.end - header);
  object->flags = 0;
  if (extent.open) object->flags |= OPEN_OBJECT;
  if (extent.catalog) object->flags |= CATALOG;
  if (namesEncryption(from, header)) object->flags |= NAMES_ENCRYPTION;
  if (extent.dictFrom && isEncryptionDictionary(extent.dictFrom, extent.dictTo))
    object->flags |= ENCRYPTION_DICTIONARY;
  note->hasTrailer = lastOldTrailerIn(from, header, &note->trailer);
  // the header was read as such: its numbers are within the table's limits
  object->number = static_cast<int32_t>(found.number);
  object->generation = static_cast<uint16_t>(found.generation);
  if (extent.dictFrom) {
    object->flags |= HAS_DICTIONARY;
    note->dictFrom = extent.dictFrom;
    note->dictTo = extent.dictTo;
    // what takeObject looks for while no catalog is known
    if (!extent.catalog) note->namesTree = namesPageTree(extent.dictFrom, extent.dictTo, &note->pages);
    // without these words, nor an escape that could spell them, the type is neither
    const uint8_t* from = extent.dictFrom;
    const uint8_t* to = extent.dictTo;
    const bool mayBeTyped = std::memchr(from, '#', static_cast<size_t>(to - from)) || containsText(from, to, "XRef") ||
                            containsText(from, to, "ObjStm");
    const uint8_t* type = mayBeTyped ? dictionaryValue(from, to, "/Type") : nullptr;
    if (!valueIsName(type, to, "/XRef") && !valueIsName(type, to, "/ObjStm")) object->flags |= PLAIN_TYPE;
  }
  if (note->hasTrailer || note->namesTree || note->pages != PAGES_UNWRITTEN ||
      ((object->flags & HAS_DICTIONARY) && !(object->flags & PLAIN_TYPE)))
    object->flags |= NOTED;
  lastStatus = 0;
  return 0;
}

// Room in the table for object number.
bool tableHolds(Array<RebuildEntry>* table, int64_t number) {
  size_t needed = static_cast<size_t>(number) + 1;
  if (table->count() >= needed) return true;
  size_t extra = table->count() < TABLE_STEP ? TABLE_STEP : table->count();
  if (table->count() + extra < needed + TABLE_STEP) extra = needed + TABLE_STEP - table->count();
  return table->empty() ? table->allocate(extra, RebuildEntry{-1, 0}) : table->grow(extra, RebuildEntry{-1, 0});
}

// What one object found tells of the document: a catalog by its type, a
// dictionary naming a page tree, an open object's end.
bool noteFindings(ScanFindings* found, const ScannedObject& object, const ObjectNote* note, const uint8_t* begin) {
  if ((object.flags & OPEN_OBJECT) &&
      !appendGrowing(&found->opens, &found->openCount, static_cast<int64_t>(object.end() - begin)))
    return false;
  if (object.flags & CATALOG) {
    found->catalogNumber = object.number;
    found->catalogGeneration = object.generation;
  } else if (found->catalogNumber == 0 && note) {
    // (looked for only while no catalog by its type is known)
    if (note->pages != PAGES_UNWRITTEN) found->untypedPages = note->pages;
    if (note->namesTree) {
      found->untypedNumber = object.number;
      found->untypedGeneration = object.generation;
    }
  }
  return true;
}

// The next object of the scan, in file order, into the result: 0, or a
// REBUILD_ code. *first holds while no object has been taken into the table.
int takeObject(const uint8_t* begin, const uint8_t* end, const ScannedObject& object, const ObjectNote* note,
               bool* first, ScanResult* scan) {
  ScanFindings& found = scan->found;
  const OldTrailer* trailer = note && note->hasTrailer ? &note->trailer : nullptr;
  if (*first) {
    const uint8_t* declared = declaredHeader(begin, object.header);
    if (declared) scan->start = declared;
  }
  if (object.flags & (NAMES_ENCRYPTION | ENCRYPTION_DICTIONARY)) return REBUILD_ENCRYPTED;
  if (!*first && trailer && !appendGrowing(&found.trailers, &found.trailerCount, *trailer)) return REBUILD_NO_MEMORY;
  const int64_t number = object.number;
  const int64_t generation = object.generation;
  scan->lastEnd = object.end();
  // a number far beyond what a file of this size holds would make a
  // table of millions of entries out of a few damaged bytes
  if (number > scan->largestNumber) return 0;
  if (!noteFindings(&found, object, note, begin)) return REBUILD_NO_MEMORY;
  // objects inside an object stream are listed through a cross-reference stream
  int64_t memberCatalog = -1;
  bool crossReference = false;
  const bool typed = (object.flags & HAS_DICTIONARY) && !(object.flags & PLAIN_TYPE);
  if (noteRebuiltObject(&scan->members, typed ? note->dictFrom : nullptr, typed ? note->dictTo : nullptr, end, number,
                        &memberCatalog, &crossReference) != 0)
    return REBUILD_NO_MEMORY;
  if (memberCatalog > 0) {
    found.catalogNumber = memberCatalog;
    found.catalogGeneration = 0;
  }
  *first = false;
  if (crossReference) {
    found.xrefStream = true;
    OldTrailer own;
    if (readOldTrailer(note->dictFrom, note->dictTo, &own) &&
        !appendGrowing(&found.trailers, &found.trailerCount, own))
      return REBUILD_NO_MEMORY;
    return 0;
  }
  if (!tableHolds(&scan->table, number)) return REBUILD_NO_MEMORY;
  if (number > scan->highest) scan->highest = number;
  scan->table[number] = RebuildEntry{object.header - begin, static_cast<uint32_t>(generation)};
  return 0;
}

// How a piece's scan ended.
enum PieceEnd : uint8_t {
  PIECE_BOUNDARY,   // a header at or past the next piece's start: nextHeader, searched from endFrom
  PIECE_NO_HEADER,  // no header after endFrom
  PIECE_NO_END,     // the object at nextHeader has no end
  PIECE_STOPPED,    // a stop request, or no memory for its list: nothing known from endFrom on
};

// A stretch of the file scanned on a thread from a header at a line start,
// as if the scan of the whole file had reached that header. Where the whole
// scan does reach one of the piece's headers with the same memo, it goes on
// exactly as the piece did, and takes the piece's objects from there.
struct Piece {
  const uint8_t* from = nullptr;   // nullptr: its share holds no header at a line start
  const uint8_t* limit = nullptr;  // a header at or past it is left to the next piece
  Array<PieceObject> objects;
  size_t count = 0;
  Array<ObjectNote> notes;  // by ascending object
  size_t noteCount = 0;
  // the first object scanned once the memo knew a string that runs to the
  // file's end (the scan from the start may not know it there)
  size_t knownUnclosedFrom = SIZE_MAX;
  const uint8_t* unclosedString = nullptr;  // the memo's after the last object listed
  PieceEnd ending = PIECE_STOPPED;
  const uint8_t* endFrom = nullptr;
  const uint8_t* nextHeader = nullptr;
  HeaderFound nextFound;
  std::atomic<bool> finished{false};
};

// The pieces of one file, scanned on threads while the calling thread joins
// them in order.
struct Pieces {
  const uint8_t* begin = nullptr;
  const uint8_t* end = nullptr;
  size_t bytes = 0;  // of a share; the last one runs to the file's end
  size_t count = 0;
  Piece pieces[MOST_PIECES];
  std::atomic<bool> stopped{false};    // a stop request: no piece is of use
  std::atomic<bool> cancelled{false};  // the join needs no more pieces
  platform::Semaphore finishing;       // a post for each piece finished
  platform::Thread thread;
};

// "n g obj" from p, spelt the plain way.
bool looksLikeHeader(const uint8_t* p, const uint8_t* end) {
  const uint8_t* q = p;
  while (q < end && isDigit(*q)) ++q;
  if (q == p || q >= end || *q != ' ') return false;
  while (q < end && *q == ' ') ++q;
  const uint8_t* digits = q;
  while (q < end && isDigit(*q)) ++q;
  if (q == digits || q >= end || *q != ' ') return false;
  while (q < end && *q == ' ') ++q;
  return end - q > 3 && std::memcmp(q, "obj", 3) == 0 && (isSpace(q[3]) || isDelimiter(q[3]));
}

// The first header at a line start in share k, or nullptr.
const uint8_t* shareStart(const Pieces& all, size_t k) {
  if (k == 0) return all.begin;
  const uint8_t* from = all.begin + k * all.bytes - 1;
  const uint8_t* to = k + 1 == all.count ? all.end : from + 1 + all.bytes;
  for (const uint8_t* p = from; p + 1 < to; ++p) {
    if ((*p == '\n' || *p == '\r') && isDigit(p[1]) && looksLikeHeader(p + 1, all.end)) return p + 1;
  }
  return nullptr;
}

void scanPieceObjects(const Pieces& all, Piece* piece) {
  ScanMemo memo;
  const uint8_t* from = piece->from;
  piece->endFrom = from;
  for (;;) {
    const uint8_t* header;
    HeaderFound found;
    if (findObjectHeader(from, all.end, &header, &memo, &found) != 0) {
      piece->ending = PIECE_NO_HEADER;
      break;
    }
    if (header >= piece->limit) {
      piece->ending = PIECE_BOUNDARY;
      piece->nextHeader = header;
      piece->nextFound = found;
      break;
    }
    if (memo.unclosedString && piece->knownUnclosedFrom == SIZE_MAX) piece->knownUnclosedFrom = piece->count;
    ScannedObject object;
    ObjectNote note;
    if (readScannedObject(from, header, found, all.end, &memo, &object, &note) != 0) {
      piece->ending = PIECE_NO_END;
      piece->nextHeader = header;
      break;
    }
    // a stretch or an object beyond what its list holds: the join reads on from here itself
    const size_t at = static_cast<size_t>(header - piece->from);
    if (at > UINT32_MAX || object.length > UINT32_MAX) break;
    note.object = piece->count;
    if ((object.flags & NOTED) && !appendGrowing(&piece->notes, &piece->noteCount, note)) break;
    const PieceObject listed{static_cast<uint32_t>(at), static_cast<uint32_t>(object.length), object.number,
                             object.generation, object.flags};
    if (!appendGrowing(&piece->objects, &piece->count, listed)) {
      // the note of an object not listed is none of the list's
      if (object.flags & NOTED) --piece->noteCount;
      break;
    }
    piece->unclosedString = memo.unclosedString;
    from = object.end();
    piece->endFrom = from;
    // the scan from the start ends at such an object, if it reaches it
    if (object.flags & (NAMES_ENCRYPTION | ENCRYPTION_DICTIONARY)) break;
  }
  lastStatus = 0;
}

void scanPiece(void* context, size_t k) {
  Pieces* all = static_cast<Pieces*>(context);
  Piece& piece = all->pieces[k];
  // a piece is a few milliseconds of work: polled once, a stop ends the other pieces too
  if (all->stopped.load(std::memory_order_relaxed) || stopRequested()) all->stopped.store(true);
  if (!all->stopped.load() && !all->cancelled.load(std::memory_order_relaxed)) {
    piece.from = shareStart(*all, k);
    // the next share's start, or its end when it has none: any limit gives the same objects
    const uint8_t* next = k + 1 < all->count ? shareStart(*all, k + 1) : all->end;
    piece.limit = next ? next : k + 2 < all->count ? all->begin + (k + 2) * all->bytes : all->end;
    if (piece.from) scanPieceObjects(*all, &piece);
  }
  piece.finished.store(true, std::memory_order_release);
  platform::postSemaphore(&all->finishing);
}

void scanAllPieces(void* context) {
  Pieces* all = static_cast<Pieces*>(context);
  platform::runParallel(all->count, SCAN_THREADS, scanPiece, all);
}

// The file's shares scanned on threads while the caller joins them: false
// when the file is scanned by the caller alone.
bool startPieces(const uint8_t* begin, const uint8_t* end, size_t pieceBytes, Pieces* all) {
  const size_t size = static_cast<size_t>(end - begin);
  if (pieceBytes == 0 || size / pieceBytes < 2 || platform::processorCount() < 2) return false;
  // shares of one size, as many for each thread
  size_t count = size / pieceBytes < MOST_PIECES ? size / pieceBytes : MOST_PIECES;
  const size_t threads = static_cast<size_t>(platform::processorCount() < SCAN_THREADS ? platform::processorCount()
                                                                                       : SCAN_THREADS);
  if (count > threads) count = (count + threads - 1) / threads * threads;
  if (count > MOST_PIECES) count = MOST_PIECES;
  all->begin = begin;
  all->end = end;
  all->bytes = size / count;
  all->count = count;
  // the lists' first room comes from this thread, whose later blocks reuse it once the
  // lists are freed (the threads' own would stay with them): room for an object a kilobyte
  for (size_t k = 0; k < count; ++k) all->pieces[k].objects.allocate(all->bytes / LIST_ROOM_BYTES + 1);
  if (!platform::createSemaphore(&all->finishing, 0)) {
    all->count = 0;
    return false;
  }
  if (!platform::startThread(&all->thread, scanAllPieces, all)) scanAllPieces(all);
  return true;
}

// Piece k once its thread has finished it.
Piece& finishedPiece(Pieces* all, size_t k) {
  while (!all->pieces[k].finished.load(std::memory_order_acquire)) platform::waitSemaphore(&all->finishing);
  return all->pieces[k];
}

void releasePiece(Piece* piece) {
  piece->objects.release();
  piece->notes.release();
  piece->count = piece->noteCount = 0;
}

// Whatever way the join ends, the threads end before the pieces go.
struct PiecesJoin {
  Pieces* all;
  ~PiecesJoin() {
    if (all->count == 0) return;
    all->cancelled.store(true);
    platform::joinThread(&all->thread);
    platform::destroySemaphore(&all->finishing);
  }
};

// The piece's object whose header is header, or SIZE_MAX.
size_t pieceObjectAt(const Piece& piece, const uint8_t* header) {
  size_t low = 0, high = piece.count;
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    if (piece.from + piece.objects[middle].at < header) low = middle + 1;
    else high = middle;
  }
  return low < piece.count && piece.from + piece.objects[low].at == header ? low : SIZE_MAX;
}

}  // namespace

bool namesEncryption(const uint8_t* from, const uint8_t* to) {
  static const char KEY[] = "/Encrypt";
  const size_t length = sizeof KEY - 1;
  while (to - from >= static_cast<ptrdiff_t>(length)) {
    const void* hit = std::memchr(from, '/', static_cast<size_t>(to - from) - length + 1);
    if (!hit) return false;
    const uint8_t* q = static_cast<const uint8_t*>(hit);
    if (std::memcmp(q, KEY, length) == 0 && (q + length == to || isSpace(q[length]) || isDelimiter(q[length])))
      return true;
    from = q + 1;
  }
  return false;
}

int scanObjects(const uint8_t* begin, const uint8_t* end, ScanResult* scan, size_t pieceBytes) {
  scan->largestNumber = end - begin > SMALL_FILE_NUMBERS ? end - begin : SMALL_FILE_NUMBERS;
  scan->members.largestNumber = scan->largestNumber;
  scan->start = scan->lastEnd = begin;
  Pieces all;
  startPieces(begin, end, pieceBytes, &all);
  PiecesJoin join{&all};

  bool first = true;
  ScanMemo memo;
  const uint8_t* from = begin;
  const uint8_t* header = nullptr;  // found from `from`, when known
  HeaderFound found;
  Piece* piece = all.count ? &finishedPiece(&all, 0) : nullptr;  // the last one that starts at or before header
  size_t next = 1;
  for (int64_t objects = 1;; ++objects) {
    if (stopRequestedWhileReading(objects) || all.stopped.load()) return REBUILD_STOPPED;
    if (!header && findObjectHeader(from, end, &header, &memo, &found) != 0) {
      lastStatus = 0;
      return first ? REBUILD_NO_OBJECT : 0;
    }
    for (size_t k = next; k < all.count; ++k) {
      Piece& later = finishedPiece(&all, k);
      if (later.from && later.from > header) break;
      if (later.from) {
        // the join has gone past the pieces before: their lists are of no more use
        releasePiece(piece);
        piece = &later;
        next = k + 1;
      }
    }
    if (all.stopped.load()) return REBUILD_STOPPED;
    const size_t k = piece && !memo.unclosedString ? pieceObjectAt(*piece, header) : SIZE_MAX;
    if (k != SIZE_MAX && k < piece->knownUnclosedFrom) {
      // the piece scanned on from this header with the memo this scan has: its objects are this scan's
      size_t n = 0;  // the note of object i or a later one
      while (n < piece->noteCount && piece->notes[n].object < k) ++n;
      for (size_t i = k; i < piece->count; ++i) {
        if (i > k && stopRequestedWhileReading(++objects)) return REBUILD_STOPPED;
        const PieceObject& listed = piece->objects[i];
        ScannedObject object{piece->from + listed.at, listed.length, listed.number, listed.generation, listed.flags};
        const ObjectNote* note = nullptr;
        if (object.flags & NOTED) note = &piece->notes[n++];
        ObjectNote own;
        const uint8_t* scannedFrom =
            i == 0 ? piece->from : piece->from + piece->objects[i - 1].at + piece->objects[i - 1].length;
        if (i == k && scannedFrom != from) {
          // the bytes before it are this scan's own
          if (note) own = *note;
          own.hasTrailer = lastOldTrailerIn(from, header, &own.trailer);
          note = &own;
          object.flags &= static_cast<uint8_t>(~NAMES_ENCRYPTION);
          if (namesEncryption(from, header)) object.flags |= NAMES_ENCRYPTION;
        }
        int code = takeObject(begin, end, object, note, &first, scan);
        if (code != 0) return code;
      }
      memo.unclosedString = piece->unclosedString;
      from = piece->endFrom;
      header = nullptr;
      lastStatus = 0;
      if (piece->ending == PIECE_BOUNDARY) {
        header = piece->nextHeader;
        found = piece->nextFound;
      }
      else if (piece->ending == PIECE_NO_HEADER) return first ? REBUILD_NO_OBJECT : 0;
      else if (piece->ending == PIECE_NO_END) return first ? REBUILD_FIRST_OBJECT_OPEN : 0;
      continue;
    }
    ScannedObject object;
    ObjectNote note;
    if (readScannedObject(from, header, found, end, &memo, &object, &note) != 0)
      return first ? REBUILD_FIRST_OBJECT_OPEN : 0;
    int code = takeObject(begin, end, object, &note, &first, scan);
    if (code != 0) return code;
    from = object.end();
    header = nullptr;
  }
}
