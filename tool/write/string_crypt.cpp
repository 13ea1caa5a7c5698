/*
 * Walks object bytes to find their string tokens, and enciphers those strings again for the number
 * and generation they are written under. recryptStrings copies what lies between strings unchanged
 * and passes each decoded string to appendSealedString, which writes it in hexadecimal.
 * copiesNeedKey uses the same search to tell whether a page copy holds a string while the key is
 * missing.
 */
#include "tool/write/string_crypt.h"

#include "tool/pdfread/scan.h"
#include "tool/pdfread/stream_object.h"
#include "tool/pdfread/string_value.h"
#include "tool/workset/object_access.h"
#include "tool/workset/object_edits.h"

namespace {

bool isLineEnd(uint8_t b) { return b == '\r' || b == '\n'; }

// The next string token from p on, or to; comments are passed whole.
const uint8_t* nextString(const uint8_t* p, const uint8_t* to) {
  while (p < to) {
    if (*p == '%') {
      while (p < to && !isLineEnd(*p)) ++p;
      continue;
    }
    // Both bytes of a dictionary's "<<" are passed at once, or the second could be taken for the
    // start of a hexadecimal string.
    if (*p == '<' && to - p >= 2 && p[1] == '<') {
      p += 2;
      continue;
    }
    if (startsString(p, to)) return p;
    ++p;
  }
  return to;
}

bool appendHex(const uint8_t* bytes, size_t length, ByteBuffer* out) {
  static const char HEX[] = "0123456789ABCDEF";
  // Two digits a byte and the two brackets: bytes 0A FF become <0AFF>, 2 * 2 + 2 = 6.
  if (!out->reserve(2 * length + 2)) return false;
  uint8_t* p = out->data() + out->used();
  *p++ = '<';
  for (size_t k = 0; k < length; ++k) {
    *p++ = uint8_t(HEX[bytes[k] >> 4]);
    *p++ = uint8_t(HEX[bytes[k] & 15]);
  }
  *p = '>';
  out->advance(2 * length + 2);
  return true;
}

}  // namespace

bool holdsString(const uint8_t* from, const uint8_t* to) { return nextString(from, to) < to; }

bool copiesNeedKey(const WorkingSet& set) {
  if (!set.security.encrypted || set.security.haveKey || !stringsEncrypted(set.security)) return false;
  for (int64_t copy = set.highestObject + 1; copy <= set.highestObject + set.pageCopyCount; ++copy) {
    ObjectBody body;
    if (!findObjectBody(set, sourceObjectOf(set, copy), &body)) continue;  // the writer meets it
    // When the value's end can't be found, the whole body is searched.
    const uint8_t* stop = skipValue(body.begin, body.end);
    if (holdsString(body.begin, stop ? stop : body.end)) return true;
  }
  lastStatus = 0;
  return false;
}

bool recryptStrings(const SecurityHandler& handler, const uint8_t* from, const uint8_t* to, int64_t sourceNumber,
                    uint32_t sourceGeneration, int64_t number, uint32_t generation, uint64_t firstCounter,
                    ByteBuffer* out) {
  // Goes up by one for each string: from 5, three strings take 5, 6 and 7.
  uint64_t counter = firstCounter;
  ByteBuffer sealed, plain;
  for (const uint8_t* p = from;;) {
    const uint8_t* string = nextString(p, to);
    // Without a further string this copies the tail, since nextString then answers to.
    if (!out->append(p, size_t(string - p))) return false;
    if (string == to) return true;
    sealed.clear();
    plain.clear();
    p = decodeStringValue(string, to, &sealed);
    if (!p) return false;
    const ByteBuffer* text = &sealed;
    // With a negative sourceNumber the decoded bytes are plain already, despite the buffer's name.
    if (sourceNumber >= 0) {
      if (!decryptObjectData(handler, false, sourceNumber, sourceGeneration, sealed.data(), sealed.used(), &plain))
        return false;
      text = &plain;
    }
    if (!appendSealedString(handler, number, generation, counter++, text->data(), text->used(), out)) return false;
  }
}

bool appendSealedString(const SecurityHandler& handler, int64_t number, uint32_t generation, uint64_t counter,
                        const uint8_t* bytes, size_t length, ByteBuffer* out) {
  ByteBuffer sealed;
  return encryptObjectData(handler, false, number, generation, counter, bytes, length, &sealed) &&
         appendHex(sealed.data(), sealed.used(), out);
}
