// Runs the known answers of the system's hashes and AES and of RC4 where the
// Windows programs run, prints "fail NAME" for each one that does not hold
// and "checked COUNT", and ends with the number of failures.
#include <cstdio>

#include "tests/platform/crypto_known_answers.h"

int main() {
  if (!platform::cryptoAvailable()) {
    std::printf("no library\n");
    return 100;
  }
  int failures = 0, count = 0;
  for (const KnownAnswer& answer : KNOWN_ANSWERS) {
    ++count;
    if (!knownAnswerHolds(answer)) {
      std::printf("fail %s\n", answer.name);
      ++failures;
    }
  }
  std::printf("checked %d\n", count);
  return failures;
}
