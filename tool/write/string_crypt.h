// Strings of an encrypted file that the output writes under another object
// than the source held them (page copies, objects that leave an object
// stream), and the new strings it writes: enciphered for the object that
// holds them, as the file's own handler does.
#ifndef ORVANE_WRITE_STRING_CRYPT_H
#define ORVANE_WRITE_STRING_CRYPT_H

#include <cstdint>

#include "platform/block.h"
#include "tool/crypt/security_handler.h"
#include "tool/workset/working_set.h"

// Whether the bytes hold a string token, literal or hexadecimal.
bool holdsString(const uint8_t* from, const uint8_t* to);

// The source is encrypted, its key unknown, and a copy under a new number
// holds a string: the output could not encipher it for that number.
bool copiesNeedKey(const WorkingSet& set);

// [from, to) appended to out with every string deciphered for the object
// (sourceNumber, sourceGeneration) that held it (sourceNumber -1: the bytes
// stood in an object stream, in plain) and enciphered for (number,
// generation) as its firstCounter-th and further new strings, written in
// hexadecimal. False without the key or memory, or when a string runs past to.
bool recryptStrings(const SecurityHandler& handler, const uint8_t* from, const uint8_t* to, int64_t sourceNumber,
                    uint32_t sourceGeneration, int64_t number, uint32_t generation, uint64_t firstCounter,
                    ByteBuffer* out);

// The string of bytes for object (number, generation), its counter-th new
// string: enciphered in hexadecimal. False without the key or memory.
bool appendSealedString(const SecurityHandler& handler, int64_t number, uint32_t generation, uint64_t counter,
                        const uint8_t* bytes, size_t length, ByteBuffer* out);

#endif
