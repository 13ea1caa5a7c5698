// Whether a source carries digital signatures, which a rewrite would break:
// an /AcroForm field whose value is a signature with a /ByteRange, or a
// /Perms dictionary in the catalog; and whether a certification forbids
// every change (a /DocMDP transform whose /P is 1).
#ifndef ORVANE_ROTATE_SIGNED_SOURCE_H
#define ORVANE_ROTATE_SIGNED_SOURCE_H

#include "tool/workset/working_set.h"

enum SignatureState {
  SOURCE_UNSIGNED = 0,
  SOURCE_SIGNED = 1,
  SOURCE_CERTIFIED_NO_CHANGES = 2
};

SignatureState inspectSignatures(const WorkingSet& set);

#endif
