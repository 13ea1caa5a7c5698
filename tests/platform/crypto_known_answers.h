// Known answers for the system's hashes and AES (platform/crypto.h) and the
// project's RC4, checked natively by the unit tests and under Wine by
// crypto_probe on the Windows builds.
#ifndef ORVANE_TESTS_CRYPTO_KNOWN_ANSWERS_H
#define ORVANE_TESTS_CRYPTO_KNOWN_ANSWERS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/crypto.h"
#include "tool/crypt/rc4.h"

// The hashes come first and in the order of platform::HashAlgorithm, because knownAnswerHolds
// turns a kind into an algorithm by subtracting KA_MD5. A new hash has to keep the two in step.
enum KnownAnswerKind { KA_MD5, KA_SHA256, KA_SHA384, KA_SHA512, KA_AES_ENCRYPT, KA_AES_DECRYPT, KA_RC4 };

// Fields that a kind has no use for are empty strings, which decode to no bytes.
struct KnownAnswer {
  const char* name;
  KnownAnswerKind kind;
  const char* key;     // hex (AES, RC4)
  const char* vector;  // hex (AES)
  const char* input;   // hex
  const char* output;  // hex
};

// 'a' a thousand times, in hex
#define KA_THOUSAND_A_16 "61616161616161616161616161616161"
// Adjacent literals join into one, so eight pieces of 16 bytes make 128.
#define KA_THOUSAND_A_128 KA_THOUSAND_A_16 KA_THOUSAND_A_16 KA_THOUSAND_A_16 KA_THOUSAND_A_16 \
  KA_THOUSAND_A_16 KA_THOUSAND_A_16 KA_THOUSAND_A_16 KA_THOUSAND_A_16

// The thousand bytes are 7 * 128 + 6 * 16 + 8. The AES inputs are two whole blocks of 16 bytes, so
// the answers are as long as the inputs and need no padding. Being static, the table can be
// included by more than one source file without clashing at link time.
static const KnownAnswer KNOWN_ANSWERS[] = {
    {"MD5 of nothing", KA_MD5, "", "", "", "d41d8cd98f00b204e9800998ecf8427e"},
    {"MD5 of abc", KA_MD5, "", "", "616263", "900150983cd24fb0d6963f7d28e17f72"},
    {"SHA-256 of abc", KA_SHA256, "", "", "616263", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"SHA-256 of 1000 a", KA_SHA256, "", "",
     KA_THOUSAND_A_128 KA_THOUSAND_A_128 KA_THOUSAND_A_128 KA_THOUSAND_A_128 KA_THOUSAND_A_128 KA_THOUSAND_A_128
         KA_THOUSAND_A_128 KA_THOUSAND_A_16 KA_THOUSAND_A_16 KA_THOUSAND_A_16 KA_THOUSAND_A_16 KA_THOUSAND_A_16
             KA_THOUSAND_A_16 "6161616161616161",
     "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
    {"SHA-384 of abc", KA_SHA384, "", "", "616263",
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
    {"SHA-512 of abc", KA_SHA512, "", "", "616263",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    // NIST SP 800-38A, F.2.1 and F.2.5
    {"AES-128-CBC encrypt", KA_AES_ENCRYPT, "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
     "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51",
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"},
    {"AES-128-CBC decrypt", KA_AES_DECRYPT, "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2",
     "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"},
    {"AES-256-CBC encrypt", KA_AES_ENCRYPT, "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "000102030405060708090a0b0c0d0e0f", "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51",
     "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"},
    {"AES-256-CBC decrypt", KA_AES_DECRYPT, "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "000102030405060708090a0b0c0d0e0f", "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d",
     "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"},
    {"RC4 Key", KA_RC4, "4b6579", "", "506c61696e74657874", "bbf316e8d940af0ad3"},
    {"RC4 Wiki", KA_RC4, "57696b69", "", "7065646961", "1021bf0420"},
    {"RC4 Secret", KA_RC4, "536563726574", "", "41747461636b206174206461776e", "4543cb48deea40ac797757fb1333"},
};

// Returns the number of bytes written. Text too long for the buffer also gives 0 and writes
// nothing, so the buffers of the caller must fit the longest entry of the table.
inline size_t knownAnswerHex(const char* hex, uint8_t* out, size_t capacity) {
  size_t length = std::strlen(hex) / 2;
  if (length > capacity) return 0;
  for (size_t k = 0; k < length; ++k) {
    // Digits are not checked, so letters must be lower case: "4b" gives 4 and 11, together 0x4b.
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    out[k] = uint8_t(nibble(hex[2 * k]) << 4 | nibble(hex[2 * k + 1]));
  }
  return length;
}

// Whether the case gives its answer (hashes also fed in two pieces, AES also in place).
inline bool knownAnswerHolds(const KnownAnswer& answer) {
  // The sizes follow the table: 32 bytes for an AES-256 key, 16 for one AES block, and 1024 to
  // hold the thousand bytes of the longest input.
  uint8_t key[32], vector[16], input[1024], expected[1024], result[1024];
  const size_t keyLength = knownAnswerHex(answer.key, key, sizeof key);
  knownAnswerHex(answer.vector, vector, sizeof vector);
  const size_t inputLength = knownAnswerHex(answer.input, input, sizeof input);
  const size_t expectedLength = knownAnswerHex(answer.output, expected, sizeof expected);
  switch (answer.kind) {
    case KA_MD5:
    case KA_SHA256:
    case KA_SHA384:
    case KA_SHA512: {
      const platform::HashAlgorithm algorithm = platform::HashAlgorithm(answer.kind - KA_MD5);
      // The length is compared first, so the comparisons below cover the whole digest and not just
      // a leading part of it.
      if (platform::digestLength(algorithm) != expectedLength) return false;
      const platform::HashPiece whole = {input, inputLength};
      if (!platform::hashPieces(algorithm, &whole, 1, result) || std::memcmp(result, expected, expectedLength) != 0)
        return false;
      // The second piece takes what the division leaves over, so an odd length loses no byte:
      // "abc" splits into one byte and two, and the empty input into two empty pieces.
      const platform::HashPiece halves[] = {{input, inputLength / 2}, {input + inputLength / 2, inputLength - inputLength / 2}};
      return platform::hashPieces(algorithm, halves, 2, result) && std::memcmp(result, expected, expectedLength) == 0;
    }
    case KA_AES_ENCRYPT:
    case KA_AES_DECRYPT: {
      const bool encrypt = answer.kind == KA_AES_ENCRYPT;
      // The run into a separate buffer has to come first, since the one in place overwrites the
      // input.
      if (!platform::aesCbc(encrypt, key, keyLength, vector, input, inputLength, result) ||
          std::memcmp(result, expected, expectedLength) != 0)
        return false;
      // the vector is the caller's still, and in place gives the same
      return platform::aesCbc(encrypt, key, keyLength, vector, input, inputLength, input) &&
             std::memcmp(input, expected, expectedLength) == 0;
    }
    case KA_RC4:
      // RC4 gives as many bytes as it takes, so the length of the expected answer covers the whole
      // result.
      rc4Transform(key, keyLength, input, inputLength, result);
      return std::memcmp(result, expected, expectedLength) == 0;
  }
  // Reached only by a kind that the switch does not handle, which then counts as a failed answer
  // instead of passing unnoticed.
  return false;
}

#endif
