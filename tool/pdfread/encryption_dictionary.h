// The Encrypt dictionary that the trailer names (a reference to a plain
// object, or a dictionary written in the trailer) read into the values the
// security handler works on, with the first string of the trailer's /ID.
#ifndef ORVANE_PDFREAD_ENCRYPTION_DICTIONARY_H
#define ORVANE_PDFREAD_ENCRYPTION_DICTIONARY_H

#include "tool/crypt/security_handler.h"
#include "tool/pdfread/pdf_types.h"

// False when the value names no dictionary that can be read: a reference to
// nothing, to a compressed object, or malformed bytes.
bool readEncryptionFields(const SourceImage& image, const XrefTable& table, const TrailerRefs& refs,
                          EncryptionFields* fields);

#endif
