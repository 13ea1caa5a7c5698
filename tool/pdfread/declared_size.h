// The object count a file declares (/Size), read from its last bytes alone:
// before a file is read, a sign of how large its tables by object number are.
#ifndef ORVANE_PDFREAD_DECLARED_SIZE_H
#define ORVANE_PDFREAD_DECLARED_SIZE_H

#include <cstddef>
#include <cstdint>

// How many of a file's last bytes declaredSizeInTail needs: a last trailer
// or cross-reference stream dictionary stands there.
constexpr size_t DECLARED_SIZE_TAIL = 4096;

// The largest /Size value among the bytes, 0 when there is none.
int64_t declaredSizeInTail(const uint8_t* tail, size_t length);

#endif
