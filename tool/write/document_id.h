// The output's file identifier /ID: the source's permanent identifier (the
// first string) as it stands and a new second string for this version.
#ifndef ORVANE_WRITE_DOCUMENT_ID_H
#define ORVANE_WRITE_DOCUMENT_ID_H

#include <cstdint>

#include "platform/block.h"
#include "tool/workset/working_set.h"

// Append "/ID [<first> <second>]" for an output of
// outputSize bytes before its cross-reference; nothing when the newest
// trailer has no /ID whose first element is a string. An encrypted source's
// "/Encrypt ... /ID ..." instead, both as they stand. False without memory.
bool appendDocumentId(const WorkingSet& set, int64_t outputSize, ByteBuffer* out);

#endif
