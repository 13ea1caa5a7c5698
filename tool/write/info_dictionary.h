// The output's document information dictionary: which object the trailer
// names, and its entries (the source's, a new modification date and the
// tool's name as producer).
#ifndef ORVANE_WRITE_INFO_DICTIONARY_H
#define ORVANE_WRITE_INFO_DICTIONARY_H

#include <cstdint>

#include "platform/block.h"
#include "tool/workset/working_set.h"
#include "tool/write/output_stream.h"

// Decide set->info from the source's /Info and catalog: a plain dictionary
// is written anew under its number (or, when the catalog has XMP metadata,
// copied as it stands so that the two never disagree); anything else that
// /Info names is copied as it stands and a fresh dictionary gets a number of
// its own; an /Info that the file does not hold gives none.
void planInfoDictionary(WorkingSet* set);

// The number of the fresh dictionary, after the source's objects and the page copies.
inline int64_t freshInfoNumber(const WorkingSet& set) { return set.highestObject + set.pageCopyCount + 1; }

// The /Info reference of the output's trailer; false when it names none.
bool outputInfoReference(const WorkingSet& set, int64_t* number, int64_t* generation);

// The new dictionary for the source's object (or the fresh one for
// freshInfoNumber), "<<" to ">>", as it stands in an object stream. False
// without memory.
bool appendInfoDictionaryBody(const WorkingSet& set, int64_t object, ByteBuffer* out);

// The tool's name as the output's /Producer holds it, between the
// parentheses: "OrvaneC Ver 0.80" in UTF-16BE with its byte-order mark, every
// byte an octal escape. Answers its length (at most size - 1).
size_t producerLiteral(char* text, size_t size);

// The whole object "n g obj" ... "endobj" with its line feed; an encrypted
// source's strings enciphered for it. False without memory.
bool appendInfoObject(const WorkingSet& set, int64_t object, uint32_t generation, ByteBuffer* out);
bool writeInfoObject(const WorkingSet& set, int64_t object, uint32_t generation, OutputStream* out);

#endif
