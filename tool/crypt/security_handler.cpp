/*
 * Decides whether an encrypted PDF opens with an empty password, and converts its strings and
 * streams. openSecurityHandler checks layout and permissions first and only then derives the file
 * key, through MD5 and RC4 for V 1, 2 and 4 or through SHA-2 and AES for V 5. The handler it fills
 * carries key and methods to decryptObjectData and encryptObjectData. Both go through
 * passUnlessAes, which finishes plain and RC4 data itself and hands AES data back with its object
 * key. Without haveKey, only data whose method is none gets through.
 */
#include "tool/crypt/security_handler.h"

#include <cstring>

#include "platform/crypto.h"
#include "tool/crypt/rc4.h"

namespace {

// The bytes that fill up a password of R 2 to 4 to 32 bytes.
const uint8_t PASSWORD_PAD[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                  0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                  0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

bool md5(const platform::HashPiece* pieces, size_t count, uint8_t* digest) {
  return platform::hashPieces(platform::HASH_MD5, pieces, count, digest);
}

// The least significant byte comes first and higher bytes are dropped: 0x01020304 in 3 bytes gives
// 04 03 02.
void littleEndian(uint64_t value, size_t bytes, uint8_t* out) {
  for (size_t k = 0; k < bytes; ++k) out[k] = uint8_t(value >> (8 * k));
}

// ---- R 2 to 4 ---------------------------------------------------------------

// The file key from a password already padded to 32 bytes.
bool rc4FileKey(const EncryptionFields& fields, const uint8_t* padded, size_t keyLength, uint8_t* key) {
  // /P enters the hash as four bytes, low byte first: -4 becomes FC FF FF FF.
  uint8_t p[4];
  littleEndian(permissionBits(fields.permissions), 4, p);
  static const uint8_t ALL_ONES[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  // From revision 4 on, metadata left in the clear adds four FF bytes to the hash. Otherwise the
  // last piece has length 0 and changes nothing.
  const bool clearMetadata = fields.revision >= 4 && !fields.encryptMetadata;
  const platform::HashPiece pieces[] = {{padded, 32},
                                        {fields.owner.bytes, 32},
                                        {p, 4},
                                        {fields.firstId.bytes, fields.firstId.length},
                                        {ALL_ONES, clearMetadata ? size_t(4) : size_t(0)}};
  uint8_t digest[16];
  if (!md5(pieces, 5, digest)) return false;
  if (fields.revision >= 3) {
    for (int round = 0; round < 50; ++round) {
      // Only the first keyLength bytes are hashed again here, while userPasswordFromOwner feeds
      // back all 16. Mixing up the two gives a wrong key for files with short keys.
      const platform::HashPiece again = {digest, keyLength};
      if (!md5(&again, 1, digest)) return false;
    }
  }
  // readLayout admits at most 128 bits for these revisions, so keyLength is at most 16 and the
  // copy stays within the digest.
  std::memcpy(key, digest, keyLength);
  return true;
}

// Whether key opens the file as the /U entry says.
bool userEntryAgrees(const EncryptionFields& fields, const uint8_t* key, size_t keyLength) {
  uint8_t check[32];
  // In revision 2, /U is the padding enciphered once under the file key, so all 32 bytes can be
  // compared.
  if (fields.revision == 2) {
    rc4Transform(key, keyLength, PASSWORD_PAD, 32, check);
    return std::memcmp(check, fields.user.bytes, 32) == 0;
  }
  // From revision 3 on, /U starts with the MD5 of the padding and the first ID, enciphered twenty
  // times. Each round XORs its number, 0 to 19, into every key byte, so round 0 uses the file key
  // itself.
  const platform::HashPiece pieces[] = {{PASSWORD_PAD, 32}, {fields.firstId.bytes, fields.firstId.length}};
  if (!md5(pieces, 2, check)) return false;
  uint8_t roundKey[16];
  for (int round = 0; round < 20; ++round) {
    for (size_t k = 0; k < keyLength; ++k) roundKey[k] = uint8_t(key[k] ^ round);
    rc4Transform(roundKey, keyLength, check, 16, check);
  }
  // the rest of /U is arbitrary padding
  return std::memcmp(check, fields.user.bytes, 16) == 0;
}

// The user password that the empty owner password unlocks from /O, padded.
bool userPasswordFromOwner(const EncryptionFields& fields, size_t keyLength, uint8_t* padded) {
  uint8_t digest[16];
  // An empty password pads to exactly PASSWORD_PAD, so the padding alone stands for the owner
  // password.
  const platform::HashPiece pad = {PASSWORD_PAD, 32};
  if (!md5(&pad, 1, digest)) return false;
  if (fields.revision >= 3) {
    for (int round = 0; round < 50; ++round) {
      const platform::HashPiece again = {digest, 16};
      if (!md5(&again, 1, digest)) return false;
    }
  }
  std::memcpy(padded, fields.owner.bytes, 32);
  if (fields.revision == 2) {
    rc4Transform(digest, keyLength, padded, 32, padded);
    return true;
  }
  uint8_t roundKey[16];
  // Takes off the twenty RC4 layers of /O, each under the digest XORed with its round number. The
  // work is done in place, which rc4Transform allows.
  for (int round = 19; round >= 0; --round) {
    for (size_t k = 0; k < keyLength; ++k) roundKey[k] = uint8_t(digest[k] ^ round);
    rc4Transform(roundKey, keyLength, padded, 32, padded);
  }
  return true;
}

// Tries the empty user password first, then the user password that /O yields under an empty owner
// password. Each candidate is written into handler->key before it is checked, so a key that failed
// may remain there after false; openSecurityHandler clears it.
bool rc4KeyFromEmptyPasswords(const EncryptionFields& fields, SecurityHandler* handler) {
  const size_t length = handler->keyLength;
  if (rc4FileKey(fields, PASSWORD_PAD, length, handler->key) && userEntryAgrees(fields, handler->key, length))
    return true;
  uint8_t user[32];
  return userPasswordFromOwner(fields, length, user) && rc4FileKey(fields, user, length, handler->key) &&
         userEntryAgrees(fields, handler->key, length);
}

// ---- R 5 and 6 --------------------------------------------------------------

// The hash of the empty password with salt and, for the owner, the 48 bytes of /U.
bool passwordHash(int64_t revision, const uint8_t* salt, const uint8_t* userData, size_t userLength, uint8_t* out) {
  // The empty password adds no bytes, so the hash starts with the 8-byte salt. Revision 5 stops at
  // this SHA-256; revision 6 goes on from it.
  const platform::HashPiece first[] = {{salt, 8}, {userData, userLength}};
  // K grows to 64 bytes when a round picks SHA-512, though only its first 32 are returned.
  uint8_t k[64];
  if (!platform::hashPieces(platform::HASH_SHA256, first, 2, k)) return false;
  size_t kLength = 32;
  if (revision == 6) {
    // 64 copies of (password, K, user data); the password is empty
    static const size_t LARGEST_UNIT = 64 + 48;
    // The longest unit is a 64-byte K with the 48 bytes of /U, so the buffer holds 64 * 112 = 7168
    // bytes. A longer userData would overrun it.
    uint8_t repeated[64 * LARGEST_UNIT];
    // round counts from 0, so the earliest exit is in the 64th round and needs a last byte of at
    // most 32. Each further round raises that limit by one; at round 286 it reaches 255, which
    // every byte meets, so the loop ends.
    for (int round = 0;; ++round) {
      const size_t unitLength = kLength + userLength;
      for (int copy = 0; copy < 64; ++copy) {
        std::memcpy(repeated + copy * unitLength, k, kLength);
        if (userLength) std::memcpy(repeated + copy * unitLength + kLength, userData, userLength);
      }
      const size_t total = 64 * unitLength;
      // The first 16 bytes of K are the AES-128 key and the next 16 the vector. The total is a
      // multiple of 64, so it consists of whole blocks.
      if (!platform::aesCbc(true, k, 16, k + 16, repeated, total, repeated)) return false;
      // The choice depends on the first 16 bytes, read as one big-endian number, modulo 3. Since
      // 256 leaves remainder 1 when divided by 3, the sum of the bytes has the same remainder: 01
      // 02 is 258, and both 258 and 3 leave 0.
      unsigned sum = 0;
      for (int b = 0; b < 16; ++b) sum += repeated[b];
      static const platform::HashAlgorithm NEXT[3] = {platform::HASH_SHA256, platform::HASH_SHA384,
                                                      platform::HASH_SHA512};
      const platform::HashAlgorithm next = NEXT[sum % 3];
      const platform::HashPiece e = {repeated, total};
      if (!platform::hashPieces(next, &e, 1, k)) return false;
      // The new digest length changes the unit of the next round, for example from 32 to 48 bytes
      // without user data.
      kLength = platform::digestLength(next);
      // at least 64 rounds, and on until the last byte of E is no more than the rounds made less 32
      if (round >= 63 && repeated[total - 1] <= round + 1 - 32) break;
    }
  }
  std::memcpy(out, k, 32);
  return true;
}

// The file key that encrypted entry (/UE or /OE) holds under the hash of salt.
bool unwrapKey(int64_t revision, const uint8_t* salt, const uint8_t* userData, size_t userLength,
               const FieldBytes& wrapped, uint8_t* key) {
  // The hash serves as an AES-256 key here; the wrapped file key is 32 bytes, exactly two blocks.
  uint8_t intermediate[32];
  static const uint8_t ZERO_VECTOR[16] = {};
  return passwordHash(revision, salt, userData, userLength, intermediate) &&
         platform::aesCbc(false, intermediate, 32, ZERO_VECTOR, wrapped.bytes, 32, key);
}

// In /U and /O, 32 bytes of hash are followed by two 8-byte salts. The one at offset 32 tests the
// password and the one at offset 40 unwraps the key, so they can't be exchanged. The owner's
// hashes also take in the 48 bytes of /U.
bool aesKeyFromEmptyPasswords(const EncryptionFields& fields, SecurityHandler* handler) {
  const int64_t r = fields.revision;
  uint8_t hash[32];
  const uint8_t* u = fields.user.bytes;
  const uint8_t* o = fields.owner.bytes;
  if (passwordHash(r, u + 32, nullptr, 0, hash) && std::memcmp(hash, u, 32) == 0)
    return unwrapKey(r, u + 40, nullptr, 0, fields.userKey, handler->key);
  if (passwordHash(r, o + 32, u, 48, hash) && std::memcmp(hash, o, 32) == 0)
    return unwrapKey(r, o + 40, u, 48, fields.ownerKey, handler->key);
  return false;
}

// /Perms deciphered says the same permissions as /P.
bool permsAgree(const EncryptionFields& fields, const SecurityHandler& handler) {
  uint8_t plain[16];
  static const uint8_t ZERO_VECTOR[16] = {};
  if (!platform::aesCbc(false, handler.key, 32, ZERO_VECTOR, fields.perms.bytes, 16, plain)) return false;
  uint8_t p[4];
  littleEndian(handler.permissions, 4, p);
  // The plain text holds the permissions in bytes 0 to 3, low byte first, and the marker in bytes
  // 9 to 11. A wrong key would hardly produce the marker.
  return std::memcmp(plain + 9, "adb", 3) == 0 && std::memcmp(plain, p, 4) == 0;
}

// ---- the dictionary ----------------------------------------------------------

bool methodsAre(const EncryptionFields& fields, CryptMethod allowed) {
  // Identity is accepted for either kind of data. RC4 may stand beside AESV2 in a V 4 file, but
  // not beside AESV3.
  const CryptMethod methods[2] = {fields.streamMethod, fields.stringMethod};
  for (CryptMethod m : methods) {
    if (m != CRYPT_METHOD_NONE && m != allowed && !(allowed == CRYPT_METHOD_AESV2 && m == CRYPT_METHOD_RC4))
      return false;
  }
  return true;
}

// Version, revision, methods and key length: false for what this handler can't do.
bool readLayout(const EncryptionFields& fields, SecurityHandler* handler) {
  // The key derivation reads the fields at fixed offsets without looking at their lengths again,
  // so the length tests in the returns below are what keeps those reads within the data found.
  const int64_t v = fields.version, r = fields.revision;
  handler->version = v;
  handler->revision = r;
  if (v == 1 || v == 2) {
    if (r < 2 || r > 4) return false;
    // V 1 has 40 bits whatever /Length says, and V 2 without /Length has 40 too. 128 bits give 16
    // bytes; 44 are refused as no whole number of bytes.
    int64_t bits = v == 1 || fields.lengthBits < 0 ? 40 : fields.lengthBits;
    if (bits < 40 || bits > 128 || bits % 8 != 0) return false;
    // Revision 2 stays at 5 bytes even if /Length asks for more.
    handler->keyLength = r == 2 ? 5 : size_t(bits / 8);
    handler->streamMethod = handler->stringMethod = CRYPT_METHOD_RC4;
    return fields.owner.length >= 32 && fields.user.length >= 32;
  }
  if (v == 4) {
    if (r != 4 || !fields.filtersKnown || !methodsAre(fields, CRYPT_METHOD_AESV2)) return false;
    int64_t bits = fields.lengthBits < 0 ? 128 : fields.lengthBits;
    if (bits < 40 || bits > 128 || bits % 8 != 0) return false;
    const bool aes = fields.streamMethod == CRYPT_METHOD_AESV2 || fields.stringMethod == CRYPT_METHOD_AESV2;
    // AES-128 takes a 16-byte key, so one AESV2 filter overrides a shorter /Length for both kinds.
    // The written length must still be in range.
    handler->keyLength = aes ? 16 : size_t(bits / 8);
    handler->streamMethod = fields.streamMethod;
    handler->stringMethod = fields.stringMethod;
    return fields.owner.length >= 32 && fields.user.length >= 32;
  }
  if (v == 5) {
    if ((r != 5 && r != 6) || !fields.filtersKnown || !methodsAre(fields, CRYPT_METHOD_AESV3)) return false;
    handler->keyLength = 32;
    handler->streamMethod = fields.streamMethod;
    handler->stringMethod = fields.stringMethod;
    // 48 bytes are the 32 of the hash and the two salts. /Perms is required only for revision 6,
    // where openSecurityHandler compares it with /P.
    return fields.owner.length >= 48 && fields.user.length >= 48 && fields.ownerKey.length >= 32 &&
           fields.userKey.length >= 32 && (r == 5 || fields.perms.length >= 16);
  }
  return false;
}

// The key of object number, generation for method (Algorithm 1 of the PDF standard).
bool objectKey(const SecurityHandler& handler, CryptMethod method, int64_t number, uint32_t generation, uint8_t* key,
               size_t* keyLength) {
  // AES-256 uses the file key for every object; the other methods mix in the object's number and
  // generation.
  if (method == CRYPT_METHOD_AESV3) {
    std::memcpy(key, handler.key, 32);
    *keyLength = 32;
    return true;
  }
  // Three low bytes of the number and two of the generation: object 258, generation 0 gives 02 01
  // 00 00 00. AESV2 hashes four fixed bytes more, so its keys differ from RC4 keys for the same
  // object.
  uint8_t suffix[9];
  littleEndian(uint64_t(number), 3, suffix);
  littleEndian(generation, 2, suffix + 3);
  std::memcpy(suffix + 5, "sAlT", 4);
  const platform::HashPiece pieces[] = {{handler.key, handler.keyLength},
                                        {suffix, method == CRYPT_METHOD_AESV2 ? size_t(9) : size_t(5)}};
  // MD5 yields 16 bytes, which caps the object key: a 5-byte file key gives 10 bytes, a 16-byte
  // one stays at 16.
  uint8_t digest[16];
  if (!md5(pieces, 2, digest)) return false;
  *keyLength = handler.keyLength + 5 < 16 ? handler.keyLength + 5 : 16;
  std::memcpy(key, digest, *keyLength);
  return true;
}

CryptMethod methodFor(const SecurityHandler& handler, bool isStream) {
  return isStream ? handler.streamMethod : handler.stringMethod;
}

// The object's AES key.
struct AesKey {
  // Room for an AES-256 key, of which length bytes are in use. passUnlessAes also builds its RC4
  // keys here.
  uint8_t bytes[32];
  size_t length;
};

// AES_AHEAD means that nothing was appended yet and the caller must run the cipher itself.
enum Passage { PASSED, FAILED, AES_AHEAD };

// Data of a method other than AES appended as it comes out (PASSED); for AES
// the object's key (AES_AHEAD). FAILED without the key or memory.
Passage passUnlessAes(const SecurityHandler& handler, bool isStream, int64_t number, uint32_t generation,
                      const uint8_t* data, size_t length, ByteBuffer* out, AesKey* aes) {
  const CryptMethod method = methodFor(handler, isStream);
  // Identity data needs no key, so it passes even when haveKey is false.
  if (method == CRYPT_METHOD_NONE) return out->append(data, length) ? PASSED : FAILED;
  if (!handler.haveKey || !objectKey(handler, method, number, generation, aes->bytes, &aes->length)) return FAILED;
  if (method != CRYPT_METHOD_RC4) return AES_AHEAD;
  if (!out->reserve(length)) return FAILED;
  rc4Transform(aes->bytes, aes->length, data, length, out->data() + out->used());
  out->advance(length);
  return PASSED;
}

}  // namespace

// The conversion to unsigned wraps, so a negative number keeps its two's-complement bits: -4 gives
// 0xFFFFFFFC.
uint32_t permissionBits(int64_t written) { return uint32_t(uint64_t(written) & 0xFFFFFFFFu); }

HandlerVerdict openSecurityHandler(const EncryptionFields& fields, SecurityHandler* handler) {
  *handler = SecurityHandler();
  handler->encrypted = true;
  handler->encryptMetadata = fields.encryptMetadata;
  if (!fields.standardFilter || !fields.permissionsPresent || !readLayout(fields, handler)) return HANDLER_UNSUPPORTED;
  // beyond 32 bits /P is no permission word at all
  if (fields.permissions < INT32_MIN || fields.permissions > int64_t(UINT32_MAX)) return HANDLER_UNSUPPORTED;
  handler->permissions = permissionBits(fields.permissions);
  // From revision 3 on, the right to assemble pages is enough by itself; in revision 2 only the
  // right to modify counts.
  const bool allowed =
      (handler->permissions & PERMIT_MODIFY) || (handler->revision >= 3 && (handler->permissions & PERMIT_ASSEMBLE));
  if (!allowed) return HANDLER_NOT_PERMITTED;
  if (!platform::cryptoAvailable()) return HANDLER_NO_CRYPTO;
  if (handler->version == 5) {
    handler->haveKey = aesKeyFromEmptyPasswords(fields, handler);
    // A /Perms that disagrees refuses the file, whereas a password that doesn't fit merely leaves
    // it open without a key.
    if (handler->haveKey && handler->revision == 6 && !permsAgree(fields, *handler)) {
      handler->haveKey = false;
      return HANDLER_UNSUPPORTED;
    }
  } else {
    handler->haveKey = rc4KeyFromEmptyPasswords(fields, handler);
  }
  // A missing key is no refusal: the verdict is still HANDLER_OPEN, so callers must look at
  // haveKey before they count on deciphering.
  if (!handler->haveKey) std::memset(handler->key, 0, sizeof handler->key);
  return HANDLER_OPEN;
}

bool stringsEncrypted(const SecurityHandler& handler) {
  return handler.encrypted && handler.stringMethod != CRYPT_METHOD_NONE;
}

bool streamsEncrypted(const SecurityHandler& handler) {
  return handler.encrypted && handler.streamMethod != CRYPT_METHOD_NONE;
}

bool decryptObjectData(const SecurityHandler& handler, bool isStream, int64_t number, uint32_t generation,
                       const uint8_t* data, size_t length, ByteBuffer* out) {
  AesKey aes;
  const Passage passage = passUnlessAes(handler, isStream, number, generation, data, length, out, &aes);
  if (passage != AES_AHEAD) return passage == PASSED;
  // a vector alone, or blocks cut short, decipher to what the whole blocks hold
  if (length < 2 * platform::AES_BLOCK_BYTES) return true;
  // The first block is the vector and a cut last block is left out: 55 bytes give 39 / 16 * 16 =
  // 32 to decipher.
  const size_t blocks = (length - platform::AES_BLOCK_BYTES) / platform::AES_BLOCK_BYTES * platform::AES_BLOCK_BYTES;
  if (!out->reserve(blocks)) return false;
  uint8_t* plain = out->data() + out->used();
  if (!platform::aesCbc(false, aes.bytes, aes.length, data, data + platform::AES_BLOCK_BYTES, blocks, plain))
    return false;
  size_t kept = blocks;
  const uint8_t pad = plain[blocks - 1];
  // Padding is dropped only when the last byte is 1 to 16 and that many bytes at the end all equal
  // it: 03 03 03 loses three bytes. Anything else is kept whole instead of failing.
  if (pad >= 1 && pad <= platform::AES_BLOCK_BYTES) {
    bool padded = true;
    for (size_t k = blocks - pad; k < blocks; ++k) padded = padded && plain[k] == pad;
    if (padded) kept -= pad;
  }
  out->advance(kept);
  return true;
}

bool encryptObjectData(const SecurityHandler& handler, bool isStream, int64_t number, uint32_t generation,
                       uint64_t counter, const uint8_t* data, size_t length, ByteBuffer* out) {
  AesKey aes;
  // counter matters only for AES; RC4 and plain data come out the same whatever it is.
  const Passage passage = passUnlessAes(handler, isStream, number, generation, data, length, out, &aes);
  if (passage != AES_AHEAD) return passage == PASSED;
  // the key comes from an empty password: a vector made from it keeps no secret, and reruns stay identical
  uint8_t seed[21];
  // Number (8 bytes), generation (4), counter (8) and kind (1) fill the 21 bytes, so a string and
  // a stream of one object get different seeds even with the same counter.
  littleEndian(uint64_t(number), 8, seed);
  littleEndian(generation, 4, seed + 8);
  littleEndian(counter, 8, seed + 12);
  seed[20] = isStream ? 1 : 0;
  const platform::HashPiece pieces[] = {{handler.key, handler.keyLength}, {seed, sizeof seed}};
  uint8_t vector[32];
  if (!platform::hashPieces(platform::HASH_SHA256, pieces, 2, vector)) return false;
  // pad is 1 to 16 and never 0: 20 bytes get 12, while 32 bytes get a whole block of 16.
  // Deciphering thus finds padding to drop even after data that fills its blocks.
  const size_t pad = platform::AES_BLOCK_BYTES - length % platform::AES_BLOCK_BYTES;
  const size_t total = platform::AES_BLOCK_BYTES + length + pad;
  if (!out->reserve(total)) return false;
  uint8_t* place = out->data() + out->used();
  std::memcpy(place, vector, platform::AES_BLOCK_BYTES);
  uint8_t* body = place + platform::AES_BLOCK_BYTES;
  // memcpy must not be given a null pointer even for zero bytes, so empty data skips it.
  if (length) std::memcpy(body, data, length);
  std::memset(body + length, int(pad), pad);
  // The body is enciphered in place. The bytes are counted into out only after success, so a
  // failure adds nothing to it.
  if (!platform::aesCbc(true, aes.bytes, aes.length, vector, body, length + pad, body)) return false;
  out->advance(total);
  return true;
}
