/*
 * Turns the trailer's encryption entry into plain values in one pass. readEncryptionFields resets
 * the output, follows the entry to its dictionary, then looks up each key between that
 * dictionary's bounds. Numbers, strings and crypt filter names each have a helper that leaves its
 * output alone when the entry is absent or malformed, so defaults survive. Nothing is deciphered
 * or checked against a password here.
 */
#include "tool/pdfread/encryption_dictionary.h"

#include <cstring>

#include "tool/pdfread/stream_object.h"
#include "tool/pdfread/string_value.h"

namespace {

// The string at value into field; absent or malformed leaves it empty.
void readField(const uint8_t* value, const uint8_t* to, FieldBytes* field) {
  ByteBuffer bytes;
  if (!value || !decodeStringValue(value, to, &bytes)) return;
  // A string longer than CAPACITY is cut to it, not refused; an empty string still counts as
  // present, with length 0.
  field->length = bytes.used() < FieldBytes::CAPACITY ? bytes.used() : FieldBytes::CAPACITY;
  if (field->length) std::memcpy(field->bytes, bytes.data(), field->length);
  field->present = true;
}

// A missing or malformed integer leaves *out as it was, so the caller's default stands.
bool readInteger(const uint8_t* from, const uint8_t* to, const char* key, int64_t* out) {
  return readIntegerValue(dictionaryValue(from, to, key), to, out);
}

// The dictionary at value: just after its "<<" and its ">>".
bool dictionaryAt(const uint8_t* value, const uint8_t* end, const uint8_t** from, const uint8_t** to) {
  if (!value || end - value < 2 || value[0] != '<' || value[1] != '<') return false;
  const uint8_t* after = skipValue(value, end);
  if (!after) return false;
  *from = value + 2;
  *to = after - 2;
  return true;
}

// The value at value, or the body of the plain object that it refers to.
const uint8_t* resolved(const SourceImage& image, const XrefTable& table, const uint8_t* value, const uint8_t* to) {
  int64_t number, generation;
  // Anything that doesn't parse as "n g R" is taken as the value itself. One reference is
  // followed, not a chain.
  if (!value || !readReferenceValue(value, to, &number, &generation)) return value;
  // The range check must come before the table is indexed.
  if (number < 1 || number > table.highest || table.entries[size_t(number)].kind != XREF_IN_USE) return nullptr;
  int64_t found, foundGeneration;
  const uint8_t* body =
      openIndirectObject(image.begin(), image.end(), table.entries[size_t(number)].offset, &found, &foundGeneration);
  // The object header at the offset must carry the number asked for, or a wrong table entry would
  // pass off another object as this one.
  return body && found == number ? body : nullptr;
}

// The method that the filter named at name (/StmF, /StrF) gives through /CF.
CryptMethod filterMethod(const SourceImage& image, const XrefTable& table, const uint8_t* name, const uint8_t* from,
                         const uint8_t* to, bool* known) {
  // *known is only ever cleared here, never set, so one flag can serve both the stream and the
  // string filter: either one failing leaves it false.
  if (!name) return CRYPT_METHOD_NONE;  // Identity by default
  if (valueIsName(name, to, "/Identity")) return CRYPT_METHOD_NONE;
  const uint8_t* nameEnd = skipValue(name, to);
  char key[128];
  const uint8_t* cfFrom;
  const uint8_t* cfTo;
  const uint8_t* filterFrom;
  const uint8_t* filterTo;
  // The length test keeps a byte of key for the terminator, so a name may take 127 bytes with its
  // "/". The bound is the image's end, since a referenced /CF can lie anywhere in the file.
  if (*name != '/' || !nameEnd || size_t(nameEnd - name) >= sizeof key ||
      !dictionaryAt(resolved(image, table, dictionaryValue(from, to, "/CF"), to), image.end(), &cfFrom, &cfTo)) {
    *known = false;
    return CRYPT_METHOD_NONE;
  }
  std::memcpy(key, name, size_t(nameEnd - name));
  // The lookup wants a C string with its "/": "/StdCF" fills key[0] to key[5] and the NUL goes to
  // key[6].
  key[nameEnd - name] = 0;
  if (!dictionaryAt(resolved(image, table, dictionaryValue(cfFrom, cfTo, key), cfTo), image.end(), &filterFrom,
                    &filterTo)) {
    *known = false;
    return CRYPT_METHOD_NONE;
  }
  const uint8_t* method = dictionaryValue(filterFrom, filterTo, "/CFM");
  if (valueIsName(method, filterTo, "/V2")) return CRYPT_METHOD_RC4;
  if (valueIsName(method, filterTo, "/AESV2")) return CRYPT_METHOD_AESV2;
  if (valueIsName(method, filterTo, "/AESV3")) return CRYPT_METHOD_AESV3;
  // /None hands the data to a handler of its own, which this is not
  *known = false;
  return CRYPT_METHOD_NONE;
}

void readFirstId(const SourceImage& image, const TrailerRefs& refs, FieldBytes* field) {
  if (refs.trailerFrom < 0 || refs.trailerTo > image.length()) return;
  const uint8_t* to = image.begin() + refs.trailerTo;
  const uint8_t* value = dictionaryValue(image.begin() + refs.trailerFrom, to, "/ID");
  // Only an array written directly in the trailer is read; otherwise the field stays not present.
  if (!value || *value != '[') return;
  readField(nextSignificant(value + 1, to), to, field);
}

}  // namespace

bool readEncryptionFields(const SourceImage& image, const XrefTable& table, const TrailerRefs& refs,
                          EncryptionFields* fields) {
  *fields = EncryptionFields();
  const uint8_t* begin = image.begin();
  const uint8_t* end = image.end();
  if (refs.encryptFrom < 0 || refs.encryptTo < 0 || refs.encryptTo > image.length()) return false;
  const uint8_t* value = begin + refs.encryptFrom;
  // the PDF standard keeps it out of object streams: strings there would be enciphered
  value = resolved(image, table, value, begin + refs.encryptTo);
  const uint8_t* from;
  const uint8_t* to;
  if (!dictionaryAt(value, end, &from, &to)) return false;
  fields->standardFilter = valueIsName(dictionaryValue(from, to, "/Filter"), to, "/Standard");
  readInteger(from, to, "/V", &fields->version);
  readInteger(from, to, "/R", &fields->revision);
  readInteger(from, to, "/Length", &fields->lengthBits);
  fields->permissionsPresent = readInteger(from, to, "/P", &fields->permissions);
  // Only the keyword false turns this off; an absent entry counts as true.
  fields->encryptMetadata = !valueIsName(dictionaryValue(from, to, "/EncryptMetadata"), to, "false");
  // Below version 4 no crypt filters are consulted and both methods keep their defaults.
  if (fields->version >= 4) {
    fields->streamMethod =
        filterMethod(image, table, dictionaryValue(from, to, "/StmF"), from, to, &fields->filtersKnown);
    fields->stringMethod =
        filterMethod(image, table, dictionaryValue(from, to, "/StrF"), from, to, &fields->filtersKnown);
  }
  readField(dictionaryValue(from, to, "/O"), to, &fields->owner);
  readField(dictionaryValue(from, to, "/U"), to, &fields->user);
  readField(dictionaryValue(from, to, "/OE"), to, &fields->ownerKey);
  readField(dictionaryValue(from, to, "/UE"), to, &fields->userKey);
  readField(dictionaryValue(from, to, "/Perms"), to, &fields->perms);
  readFirstId(image, refs, &fields->firstId);
  // True means the dictionary was found, not that it is complete: missing strings show in their
  // present flags.
  return true;
}
