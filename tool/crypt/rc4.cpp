/*
 * Stirs a 256-byte state with the key, then XORs the data with bytes drawn from it, so the same
 * call enciphers and deciphers.
 */
#include "tool/crypt/rc4.h"

void rc4Transform(const uint8_t* key, size_t keyLength, const uint8_t* in, size_t length, uint8_t* out) {
  uint8_t state[256];
  for (int k = 0; k < 256; ++k) state[k] = uint8_t(k);
  uint8_t j = 0;
  for (int k = 0; k < 256; ++k) {
    // keyLength is the divisor here and must not be 0.
    j = uint8_t(j + state[k] + key[size_t(k) % keyLength]);
    uint8_t t = state[k];
    state[k] = state[j];
    state[j] = t;
  }
  uint8_t i = 0;
  j = 0;
  for (size_t n = 0; n < length; ++n) {
    i = uint8_t(i + 1);
    j = uint8_t(j + state[i]);
    uint8_t t = state[i];
    state[i] = state[j];
    state[j] = t;
    out[n] = in[n] ^ state[uint8_t(state[i] + state[j])];
  }
}
