/*
 * Checks the system's hashes and ciphers against the shared table of known answers, then pins down
 * which key and data lengths the AES-CBC call takes.
 */
#include <gtest/gtest.h>

#include "tests/platform/crypto_known_answers.h"

TEST(Crypto, KnownAnswers) {
  ASSERT_TRUE(platform::cryptoAvailable());
  for (const KnownAnswer& answer : KNOWN_ANSWERS) EXPECT_TRUE(knownAnswerHolds(answer)) << answer.name;
}

TEST(Crypto, RefusesWhatItCantDo) {
  uint8_t key[24] = {}, vector[16] = {}, data[32] = {};
  EXPECT_FALSE(platform::aesCbc(true, key, 24, vector, data, 32, data));  // AES-192 is no PDF method
  EXPECT_FALSE(platform::aesCbc(true, key, 16, vector, data, 31, data));  // no padding here
  // Zero bytes are a whole number of blocks, so this succeeds.
  EXPECT_TRUE(platform::aesCbc(true, key, 16, vector, data, 0, data));
}
