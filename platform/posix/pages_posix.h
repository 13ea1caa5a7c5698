// Pages of memory made present by reading them, for the POSIX side alone.
#ifndef ORVANE_PLATFORM_POSIX_PAGES_POSIX_H
#define ORVANE_PLATFORM_POSIX_PAGES_POSIX_H

#include <cstddef>

namespace platform {

// Read a byte of every page of [bytes, bytes + length): a page of a mapped
// source that was cut short gets its zero page here, from the handler.
void touchPages(const void* bytes, size_t length);

}  // namespace platform

#endif
