// Hashes and AES from the system's own library, loaded when first asked for:
// libcrypto (OpenSSL 3) on POSIX, CNG (bcrypt.dll) on Windows. Where it is
// missing every call answers false and the programs run on without it.
// Every call may be made from any thread.
#ifndef ORVANE_PLATFORM_CRYPTO_H
#define ORVANE_PLATFORM_CRYPTO_H

#include <cstddef>
#include <cstdint>

namespace platform {

enum HashAlgorithm { HASH_MD5, HASH_SHA256, HASH_SHA384, HASH_SHA512 };

constexpr size_t AES_BLOCK_BYTES = 16;
constexpr size_t LARGEST_DIGEST_BYTES = 64;

inline size_t digestLength(HashAlgorithm algorithm) {
  return algorithm == HASH_MD5 ? 16 : algorithm == HASH_SHA256 ? 32 : algorithm == HASH_SHA384 ? 48 : 64;
}

// True when the library was found and holds every call below.
bool cryptoAvailable();

// One piece of a message that is hashed as if the pieces stood end to end.
struct HashPiece {
  const void* bytes;
  size_t length;
};

// The digest of the pieces into digest (digestLength bytes).
bool hashPieces(HashAlgorithm algorithm, const HashPiece* pieces, size_t count, uint8_t* digest);

// AES in CBC mode without padding under a 16- or 32-byte key: length must be
// a multiple of AES_BLOCK_BYTES; out may be in itself.
bool aesCbc(bool encrypt, const uint8_t* key, size_t keyLength, const uint8_t* iv, const uint8_t* in, size_t length,
            uint8_t* out);

}  // namespace platform

#endif
