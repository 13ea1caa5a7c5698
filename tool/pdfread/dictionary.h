// Reading a dictionary's entries as PDF readers read them: a key is its
// decoded name ("/Rot#61te" is /Rotate), of a key given twice the last one
// counts, and only the dictionary's own keys are found, never one nested
// deeper. Every key lookup of the reader, the repair and the writer comes here.
#ifndef ORVANE_PDFREAD_DICTIONARY_H
#define ORVANE_PDFREAD_DICTIONARY_H

#include <cstddef>
#include <cstdint>

// The dictionary's bytes run from `from` (just after "<<", or at its "<<")
// to `to` (its ">>" or any later point: the search stops at the ">>").

// The first byte of the last entry whose key reads as key ("/Rotate"), or
// nullptr (lastStatus: -2 none, -3 the range ends in a key).
const uint8_t* findKey(const char* key, const uint8_t* from, const uint8_t* to);
// The first entry of key at or after from, which stands at an entry's start:
// every copy of a repeated key in turn.
const uint8_t* findNextKey(const char* key, const uint8_t* from, const uint8_t* to);
// Several keys of one dictionary in one pass: found[i] the last entry of
// keys[i] or nullptr (at most 16 keys). Answers how many were found.
int findKeys(const char* const* keys, int count, const uint8_t* from, const uint8_t* to, const uint8_t** found);

// Just past the name token at name (its "/").
const uint8_t* nameEnd(const uint8_t* name, const uint8_t* end);
// The first significant byte of the value of the entry whose key is at key,
// or nullptr when the range ends first.
const uint8_t* valueAfterKey(const uint8_t* key, const uint8_t* end);
// The value of key's last entry (valueAfterKey of findKey), or nullptr.
const uint8_t* dictionaryValue(const uint8_t* from, const uint8_t* to, const char* key);

// The name token [p, e) reads as name ("/Pages"), its "#xx" escapes decoded.
bool nameTokenReads(const uint8_t* p, const uint8_t* e, const char* name);
// The bytes of two names after their "/" read alike, their "#xx" escapes decoded.
bool namesReadAlike(const uint8_t* a, size_t aLength, const uint8_t* b, size_t bLength);
// The bytes of a name after its "/" ([p, p + length)), escapes decoded, into
// out (NUL-ended, capacity bytes with the NUL): false when they don't fit or
// decode to a NUL, which no key can hold.
bool decodeName(const uint8_t* p, size_t length, char* out, size_t capacity);
// The token at value reads as name: a name ("/XRef", escapes decoded) or a
// keyword ("null"), as a whole token.
bool valueIsName(const uint8_t* value, const uint8_t* end, const char* name);
// An integer (optional sign, digits) that ends at white space, a delimiter or end.
bool readIntegerValue(const uint8_t* value, const uint8_t* end, int64_t* out);
// "n g R".
bool readReferenceValue(const uint8_t* value, const uint8_t* end, int64_t* number, int64_t* generation);
// "[ i j ... ]" of integers, at most capacity of them; false when anything
// else stands in it or it holds more.
bool readIntegerArray(const uint8_t* value, const uint8_t* end, int64_t* out, size_t capacity, size_t* count);

#endif
