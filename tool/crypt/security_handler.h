// The standard security handler of PDF (/Filter /Standard, V 1, 2, 4, 5 and
// R 2 to 6): what an Encrypt dictionary allows, the file key where the empty
// user or owner password opens the file, and the encryption of strings and
// streams under the key of the object that holds them.
//
// The reader fills EncryptionFields from the dictionary's bytes; everything
// here works on those values alone and knows no PDF syntax.
#ifndef ORVANE_CRYPT_SECURITY_HANDLER_H
#define ORVANE_CRYPT_SECURITY_HANDLER_H

#include <cstddef>
#include <cstdint>

#include "platform/block.h"

// How a crypt filter enciphers: none (Identity), RC4 (V2), AES-128 (AESV2), AES-256 (AESV3).
enum CryptMethod : uint8_t { CRYPT_METHOD_NONE, CRYPT_METHOD_RC4, CRYPT_METHOD_AESV2, CRYPT_METHOD_AESV3 };

// A string of the Encrypt dictionary or of /ID, its bytes decoded.
struct FieldBytes {
  static constexpr size_t CAPACITY = 256;
  uint8_t bytes[CAPACITY];
  size_t length = 0;
  bool present = false;
};

// The values of an Encrypt dictionary as the reader found them.
struct EncryptionFields {
  bool standardFilter = false;  // /Filter /Standard
  int64_t version = 0;          // /V (0 when absent)
  int64_t revision = -1;        // /R
  int64_t lengthBits = -1;      // /Length, -1 when absent
  int64_t permissions = 0;      // /P as written
  bool permissionsPresent = false;
  bool encryptMetadata = true;  // /EncryptMetadata
  // V 4 and 5: the methods /StmF and /StrF name, through /CF (Identity: none)
  CryptMethod streamMethod = CRYPT_METHOD_NONE;
  CryptMethod stringMethod = CRYPT_METHOD_NONE;
  bool filtersKnown = true;     // every filter named was found with a known /CFM
  FieldBytes owner, user, ownerKey, userKey, perms;  // /O /U /OE /UE /Perms
  FieldBytes firstId;           // the first string of the trailer's /ID
};

// What the handler makes of a file.
enum HandlerVerdict {
  HANDLER_OPEN,          // rotation allowed; haveKey says whether the key is known
  HANDLER_UNSUPPORTED,   // another handler, version or method, or a damaged dictionary
  HANDLER_NOT_PERMITTED, // the permissions forbid changing the pages
  HANDLER_NO_CRYPTO      // the system's crypto library is missing
};

// The state of one encrypted file, held by the working set from the reading on.
struct SecurityHandler {
  bool encrypted = false;  // the file has a security handler (the rest only then)
  bool haveKey = false;    // the empty user or owner password gave the key
  int64_t version = 0;
  int64_t revision = 0;
  uint32_t permissions = 0;  // /P as 32 bits
  bool encryptMetadata = true;
  CryptMethod streamMethod = CRYPT_METHOD_NONE;
  CryptMethod stringMethod = CRYPT_METHOD_NONE;
  uint8_t key[32] = {};
  size_t keyLength = 0;
};

// Bits of /P (counted from 1, as the PDF standard counts them).
constexpr uint32_t PERMIT_MODIFY = 1u << 3;    // bit 4
constexpr uint32_t PERMIT_ASSEMBLE = 1u << 10; // bit 11: insert, rotate, delete pages

// /P as a 32-bit two's-complement number: -4 and 4294967292 are the same bits.
uint32_t permissionBits(int64_t written);

// Check the fields, the permissions and the empty passwords, and fill
// handler (encrypted set even when the verdict refuses the file). Without
// the system's crypto library no encrypted file is taken, not even one whose
// key would not be needed.
HandlerVerdict openSecurityHandler(const EncryptionFields& fields, SecurityHandler* handler);

// Whether data of the given kind is enciphered in this file.
bool stringsEncrypted(const SecurityHandler& handler);
bool streamsEncrypted(const SecurityHandler& handler);

// The data of a string (isStream false) or a stream of object number,
// generation deciphered into out (appended): AES data is its 16-byte vector
// and the blocks, its padding dropped. False without the key or memory.
bool decryptObjectData(const SecurityHandler& handler, bool isStream, int64_t number, uint32_t generation,
                       const uint8_t* data, size_t length, ByteBuffer* out);

// The same enciphered for that object (appended): AES as a 16-byte vector
// made from the key, the object and counter (so that reruns give the same
// bytes; a caller numbers the strings of one object 0, 1, ...), followed by
// CBC with PKCS #7 padding. False without the key or memory.
bool encryptObjectData(const SecurityHandler& handler, bool isStream, int64_t number, uint32_t generation,
                       uint64_t counter, const uint8_t* data, size_t length, ByteBuffer* out);

#endif
