// RC4, the stream cipher of the older PDF security handlers. It lives here
// because OpenSSL 3 keeps it only in its legacy provider and CNG under Wine
// lacks it.
#ifndef ORVANE_CRYPT_RC4_H
#define ORVANE_CRYPT_RC4_H

#include <cstddef>
#include <cstdint>

// in (length bytes) enciphered, or deciphered, under key into out; out may be in.
void rc4Transform(const uint8_t* key, size_t keyLength, const uint8_t* in, size_t length, uint8_t* out);

#endif
