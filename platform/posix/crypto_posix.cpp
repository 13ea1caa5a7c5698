// Hashes and AES from OpenSSL 3's libcrypto, opened with dlopen when first
// needed: the tool starts and rotates plain files where it is missing. The
// few calls are declared here, so that building needs no OpenSSL headers.
#include <dlfcn.h>

#include <climits>

#include "platform/crypto.h"

namespace platform {

namespace {

// Computes hashes and AES-CBC through function pointers looked up in libcrypto at run time. The
// first call to any of the three public functions builds the one Library object, which opens the
// library and fills its pointers; later calls reuse it, a failed load included. Both operations
// check loaded, make a context of their own, carry one ok flag through the steps so that the first
// failure skips the rest, and free the context on success and failure alike.
struct Library {
  typedef void* (*NewContext)();
  typedef void (*FreeContext)(void*);
  typedef const void* (*Algorithm)();
  typedef int (*DigestInit)(void*, const void*, void*);
  typedef int (*DigestUpdate)(void*, const void*, size_t);
  typedef int (*DigestFinal)(void*, unsigned char*, unsigned int*);
  typedef int (*CipherInit)(void*, const void*, void*, const unsigned char*, const unsigned char*, int);
  typedef int (*SetPadding)(void*, int);
  typedef int (*CipherUpdate)(void*, unsigned char*, int*, const unsigned char*, int);
  typedef int (*CipherFinal)(void*, unsigned char*, int*);

  // True only when every lookup succeeded. The lookups stop at the first miss and leave the later
  // pointers null, so this is checked before any pointer is called.
  bool loaded = false;
  NewContext newDigest = nullptr;
  FreeContext freeDigest = nullptr;
  Algorithm digests[4] = {};
  DigestInit digestInit = nullptr;
  DigestUpdate digestUpdate = nullptr;
  DigestFinal digestFinal = nullptr;
  NewContext newCipher = nullptr;
  FreeContext freeCipher = nullptr;
  Algorithm aes128 = nullptr;
  Algorithm aes256 = nullptr;
  CipherInit cipherInit = nullptr;
  SetPadding setPadding = nullptr;
  CipherUpdate cipherUpdate = nullptr;
  CipherFinal cipherFinal = nullptr;

  // The cast takes its type from the member passed in, so the compiler can't tell whether name and
  // function type agree.
  template <typename T>
  static bool find(void* handle, const char* name, T* out) {
    *out = reinterpret_cast<T>(dlsym(handle, name));
    return *out != nullptr;
  }

  Library() {
    // calls bound when first made: the library holds thousands that the tool never makes
    void* handle = dlopen("libcrypto.so.3", RTLD_LAZY | RTLD_LOCAL);
    if (!handle) return;
    loaded = find(handle, "EVP_MD_CTX_new", &newDigest) && find(handle, "EVP_MD_CTX_free", &freeDigest) &&
             find(handle, "EVP_md5", &digests[HASH_MD5]) && find(handle, "EVP_sha256", &digests[HASH_SHA256]) &&
             find(handle, "EVP_sha384", &digests[HASH_SHA384]) && find(handle, "EVP_sha512", &digests[HASH_SHA512]) &&
             find(handle, "EVP_DigestInit_ex", &digestInit) && find(handle, "EVP_DigestUpdate", &digestUpdate) &&
             find(handle, "EVP_DigestFinal_ex", &digestFinal) && find(handle, "EVP_CIPHER_CTX_new", &newCipher) &&
             find(handle, "EVP_CIPHER_CTX_free", &freeCipher) && find(handle, "EVP_aes_128_cbc", &aes128) &&
             find(handle, "EVP_aes_256_cbc", &aes256) && find(handle, "EVP_CipherInit_ex", &cipherInit) &&
             find(handle, "EVP_CIPHER_CTX_set_padding", &setPadding) &&
             find(handle, "EVP_CipherUpdate", &cipherUpdate) && find(handle, "EVP_CipherFinal_ex", &cipherFinal);
    // the library stays open for the life of the process
  }
};

const Library& library() {
  static const Library loaded;
  return loaded;
}

}  // namespace

bool cryptoAvailable() { return library().loaded; }

bool hashPieces(HashAlgorithm algorithm, const HashPiece* pieces, size_t count, uint8_t* digest) {
  const Library& lib = library();
  if (!lib.loaded) return false;
  void* context = lib.newDigest();
  if (!context) return false;
  bool ok = lib.digestInit(context, lib.digests[algorithm](), nullptr) == 1;
  // The pieces are hashed as one continuous message: where they are split doesn't change the
  // digest, and a count of 0 hashes empty input.
  for (size_t k = 0; ok && k < count; ++k) ok = lib.digestUpdate(context, pieces[k].bytes, pieces[k].length) == 1;
  unsigned int length = 0;
  ok = ok && lib.digestFinal(context, digest, &length) == 1 && length == digestLength(algorithm);
  lib.freeDigest(context);
  return ok;
}

bool aesCbc(bool encrypt, const uint8_t* key, size_t keyLength, const uint8_t* iv, const uint8_t* in, size_t length,
            uint8_t* out) {
  const Library& lib = library();
  // Padding is off, so the input must be whole blocks; the key length alone picks AES-128 or
  // AES-256.
  if (!lib.loaded || (keyLength != 16 && keyLength != 32) || length % AES_BLOCK_BYTES != 0) return false;
  void* context = lib.newCipher();
  if (!context) return false;
  bool ok = lib.cipherInit(context, keyLength == 16 ? lib.aes128() : lib.aes256(), nullptr, key, iv, encrypt ? 1 : 0) == 1 &&
            lib.setPadding(context, 0) == 1;
  // the library counts in int: a long input goes in pieces that the chaining joins
  constexpr size_t PIECE = size_t(1) << 30;
  // A full piece fits in an int and is a multiple of the block size, so each call must write as
  // much as it took. A length of 2^30 + 32 goes as 2^30 bytes, then 32; a length of 0 skips the
  // loop.
  for (size_t done = 0; ok && done < length;) {
    size_t piece = length - done < PIECE ? length - done : PIECE;
    int written = 0;
    ok = lib.cipherUpdate(context, out + done, &written, in + done, int(piece)) == 1 && size_t(written) == piece;
    done += piece;
  }
  int last = 0;
  // Nothing may be left for this call to write, as out need not have room past length.
  ok = ok && lib.cipherFinal(context, out + length, &last) == 1 && last == 0;
  lib.freeCipher(context);
  return ok;
}

}  // namespace platform
