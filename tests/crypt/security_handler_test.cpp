// The standard security handler against files that qpdf encrypted (the
// fields and the key qpdf shows for them), its permission rules, and
// strings and streams enciphered and read back.
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/crypto_known_answers.h"
#include "tool/crypt/security_handler.h"

namespace {

// One encrypted file as its dictionary describes it, with the byte fields written in hex and left
// empty where the revision has no such field.
struct QpdfCase {
  const char* name;
  int64_t version, revision, lengthBits, permissions;
  bool encryptMetadata;
  // CRYPT_METHOD_NONE in the rows of R 2 and R 3, where the dictionary names no crypt filter.
  CryptMethod method;
  const char *owner, *user, *ownerKey, *userKey, *perms, *firstId;
  const char* key;  // as qpdf shows it; empty when no empty password opens the file
};

// The tests pick rows by the beginning of their names, and the first match wins, so both names and
// order matter: "R 3," must keep finding the 128-bit RC4 row, ahead of the two later rows that
// begin the same way.
const QpdfCase QPDF_CASES[] = {
    {"R 2, 40 bits, empty user password", 1, 2, 40, -4, true, CRYPT_METHOD_NONE, "c92c355d22ea57a60b434df67e3255af3cb1f67a2393d9ce269240960008e765", "8402066e62d1b08be53014305bf9c09eeb266f8f75e4c0db3154cda7406342f8", "", "", "", "efa56e2c6439052c5bcdf1c04d18c7f5", "95906a245d"},
    {"R 3, 128-bit RC4", 2, 3, 128, -4, true, CRYPT_METHOD_NONE, "566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5", "46487c598383b03141d7766d7a602ebd0122456a91bae5134273a6db134c87c4", "", "", "", "48ab4774c3aea1d708940adfd747ced8", "f7ec773613e1a974c3704baaad794677"},
    {"R 4, RC4, clear metadata", 4, 4, 128, -4, false, CRYPT_METHOD_RC4, "566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5", "aea96da9715d0259e9041fe13759cf0c0122456a91bae5134273a6db134c87c4", "", "", "", "471d53cb5b613c9eec74e05d497a5325", "9fd66e553af3b04ae0770a97fc46a922"},
    {"R 4, AES-128", 4, 4, 128, -4, true, CRYPT_METHOD_AESV2, "566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5", "c0378b358fd9b65f1b9438250bfa79200122456a91bae5134273a6db134c87c4", "", "", "", "3f1f13eb052f22dea6f46ce2b8b1df30", "55f760b57fb3dc65fa6da7ada4c3a58d"},
    {"R 6, AES-256", 5, 6, 256, -4, true, CRYPT_METHOD_AESV3, "ff1ad41501afede45ca9041b94dfe6e7c89899f748685a4387511ed66fab92ed8f80ca72740b5f380cb8cb8513d33abe", "77de4440713da3ad01982b4468e16390a87000de066c5f27a50927d4ab9df12b68052a5f056c921ae956b40af11fb692", "92d49567c5e629f0d089866517af35f3d948a05b3ede970484815fa32201760d", "3fce4f2d8d5188f34ff04e4efd79a429be2b47d8b0061b87d9cd417dcef1d1f1", "08a335b285be70902cd5dc97ff20ddd4", "586765e08b03b894ee6f82b37084c06d", "aa29b42a5049889410c29a0aa3202c9a897d61a0fa3ee00ead34c9d55e07c259"},
    {"R 3, owner password the user's (qpdf's for an empty one)", 2, 3, 128, -4, true, CRYPT_METHOD_NONE, "ce6a84c0f223ed566e86b5556001c6777105e7587b81775fde283043c1b0e268", "ed821ad9d98300ce4e87051c759a5c780683d77711903e698321e0de7985acd5", "", "", "", "5d45657e64004d9f12597f8b23ee1bae", ""},
    {"R 6, empty owner password", 5, 6, 256, -4, true, CRYPT_METHOD_AESV3, "5621988e0c55c61af7b53f26adf207f28b48c9205e20243f9f0e3e5adf7a520f87e718bb31f643a4845a4f248af8bbda", "1fad59273ad369a9fba142e905c1e65c4564adf992bfa8e132d9da6879cd10ff4b6d88bd7f19100b6ad5b389bfb3dc9e", "9c4f60a75b244db75f561e6c3e0d03f94a062e3372dc61a03739521b8fa4c59b", "cd676844681583d520c2434a4aac209a144a0dc8362da82a6c8237c673d056e1", "13ef2fad5293f0aff2ca33209d7453ec", "2ca45f23376973487dd96e36b3bf3450", "bbdf04a7f82212edbafc927a93d8fb9f5f75ee8ad8f76980fabfa80982a563fb"},
    {"R 4, both passwords set", 4, 4, 128, -4, true, CRYPT_METHOD_AESV2, "0baaa53213d8ee21386261dc8457bba88c8c72c1a9fdeb06f36bb676ad85178f", "dbd1c76c02b13309e6cbafeeefd0e095ef28b41d2b8632acf426308a1c902410", "", "", "", "f6b346e9d3fe408c4c912b1d64871c09", ""},
    {"R 6, both passwords set", 5, 6, 256, -4, true, CRYPT_METHOD_AESV3, "d5a72f81657c714ce11dc9f046f8e1035fd5425f7a6ab76ec3a84f70d556802b4bbaf9ffe29ad25d67e4255f743ecc97", "9d2076021bad3fb03ada7bcac99050d9ab2163756d9eef13385dc6fc4cb2b733aeb42edf8fda115b2facdd39ed652ee1", "aa2f769ec00be248aa387473fda440fe824bf144df4df1203275d4586b3888c7", "c0672dca507b1b5d0567177ea52de627e14131222091fda711f92c8acb4b8740", "6f66c0deba82ea0b49b77994869ed737", "7c9c0ae1479251c47f578a80a81201ef", ""},
    // /O and /U of an empty owner password made by hand (qpdf makes an empty one the user's), which
    // qpdf opens with the empty password, showing this key
    {"R 3, empty owner password", 2, 3, 128, -4, true, CRYPT_METHOD_NONE, "6b8bfbfd40284ff940c693fc3c7ef0993d74bedabb2d852b8744f13c9405ec11", "df6a6373438d92bf835942be0979915c00000000000000000000000000000000", "", "", "", "0858e9bf20dfd2b2ca8f5e0e5f73749e", "0dd061fcc59915dd05aaed1b021008e4"},
};

// A field counts as present only when its hex gave at least one byte; the capacity bounds what is
// written.
void setBytes(FieldBytes* field, const char* hex) {
  field->length = knownAnswerHex(hex, field->bytes, FieldBytes::CAPACITY);
  field->present = field->length > 0;
}

// Builds the fields as a parser would hand them over. The tests change one field of the result at
// a time, so what they see comes from that change.
EncryptionFields fieldsOf(const QpdfCase& c) {
  EncryptionFields f;
  f.standardFilter = true;
  f.version = c.version;
  f.revision = c.revision;
  f.lengthBits = c.lengthBits;
  f.permissions = c.permissions;
  f.permissionsPresent = true;
  f.encryptMetadata = c.encryptMetadata;
  // Strings and streams share one method in all rows, which lets a later check ask stringMethod
  // for both.
  f.streamMethod = f.stringMethod = c.method;
  setBytes(&f.owner, c.owner);
  setBytes(&f.user, c.user);
  setBytes(&f.ownerKey, c.ownerKey);
  setBytes(&f.userKey, c.userKey);
  setBytes(&f.perms, c.perms);
  setBytes(&f.firstId, c.firstId);
  return f;
}

// Two lower-case digits a byte, high half first, so 0x5f gives "5f"; the keys in the table are
// written the same way and compared as text.
std::string hexOf(const uint8_t* bytes, size_t length) {
  static const char HEX[] = "0123456789abcdef";
  std::string text;
  // The braces make a string of two characters; with parentheses the first would be taken as a
  // repeat count.
  for (size_t k = 0; k < length; ++k) text += std::string{HEX[bytes[k] >> 4], HEX[bytes[k] & 15]};
  return text;
}

// Finds the first row whose name begins with prefix. A prefix that matches nothing gives the first
// row, so a renamed row needs its prefix changed in the tests too.
const QpdfCase& caseNamed(const char* prefix) {
  for (const QpdfCase& c : QPDF_CASES) {
    // Searching back from position 0 can only match at the start of the name.
    if (std::string(c.name).rfind(prefix, 0) == 0) return c;
  }
  return QPDF_CASES[0];
}

}  // namespace

TEST(SecurityHandler, KeyFromEmptyPasswordsAsQpdfFindsIt) {
  for (const QpdfCase& c : QPDF_CASES) {
    SecurityHandler handler;
    // A file that no empty password opens still gives HANDLER_OPEN; the missing key shows in
    // haveKey alone.
    ASSERT_EQ(openSecurityHandler(fieldsOf(c), &handler), HANDLER_OPEN) << c.name;
    EXPECT_TRUE(handler.encrypted);
    EXPECT_EQ(handler.haveKey, c.key[0] != 0) << c.name;
    if (handler.haveKey) {
      // Comparing the texts checks the length as well: 40 bits must give 5 bytes, which is 10
      // digits.
      EXPECT_EQ(hexOf(handler.key, handler.keyLength), c.key) << c.name;
    }
  }
}

// -4 sets all bits but the lowest two; the cases clear 8 for modify and 1024 for assemble. From R
// 3 on either one is enough, while at R 2 only modify counts. 4294967292 is 2^32 - 4, the same 32
// bits as -4, and must give the same key, whereas 1 << 33 does not fit in 32 bits and is refused.
TEST(SecurityHandler, Permissions) {
  struct Case {
    const char* name;
    const char* file;
    int64_t permissions;
    HandlerVerdict verdict;
    bool haveKey;
  } cases[] = {
      {"everything", "R 3,", -4, HANDLER_OPEN, true},
      {"the same bits unsigned", "R 3,", 4294967292LL, HANDLER_OPEN, true},
      {"assemble without modify, R 3", "R 3,", -4 & ~8, HANDLER_OPEN, false},
      {"modify without assemble", "R 3,", -4 & ~1024, HANDLER_OPEN, false},
      {"neither", "R 3,", -4 & ~8 & ~1024, HANDLER_NOT_PERMITTED, false},
      {"assemble alone is no permission at R 2", "R 2,", -4 & ~8, HANDLER_NOT_PERMITTED, false},
      {"beyond 32 bits", "R 3,", 1LL << 33, HANDLER_UNSUPPORTED, false},
      // R 6: /Perms enciphers P, and must agree with it
      {"R 6 with /Perms that disagree", "R 6, AES", -4 & ~16, HANDLER_UNSUPPORTED, false},
  };
  for (const Case& c : cases) {
    EncryptionFields fields = fieldsOf(caseNamed(c.file));
    fields.permissions = c.permissions;
    SecurityHandler handler;
    EXPECT_EQ(openSecurityHandler(fields, &handler), c.verdict) << c.name;
    // the key of R 2 to 4 depends on P: another P is another key, which /U refutes
    if (c.verdict == HANDLER_OPEN) {
      // Checked only for an open handler; for the other verdicts the haveKey column means nothing.
      EXPECT_EQ(handler.haveKey, c.haveKey) << c.name;
    }
  }
}

TEST(SecurityHandler, UnsupportedDictionaries) {
  struct Case {
    const char* name;
    // The lambdas capture nothing, so each converts to this plain function pointer.
    void (*change)(EncryptionFields*);
  } cases[] = {
      {"another filter", [](EncryptionFields* f) { f->standardFilter = false; }},
      {"V 3", [](EncryptionFields* f) { f->version = 3; }},
      {"R 7", [](EncryptionFields* f) { f->revision = 7; }},
      {"no /P", [](EncryptionFields* f) { f->permissionsPresent = false; }},
      {"an unknown crypt filter", [](EncryptionFields* f) { f->filtersKnown = false; }},
      {"AES-256 under V 4", [](EncryptionFields* f) { f->streamMethod = CRYPT_METHOD_AESV3; }},
      {"/O cut short", [](EncryptionFields* f) { f->owner.length = 20; }},
      {"a 44-bit key", [](EncryptionFields* f) { f->lengthBits = 44; }},
  };
  // Starts each time from a row that opens, so the one change is what makes the handler refuse.
  // The AES-256 case alters the stream method alone: one unfit method of the two is enough. The
  // 44-bit key is no whole number of bytes.
  for (const Case& c : cases) {
    EncryptionFields fields = fieldsOf(caseNamed("R 4, AES"));
    c.change(&fields);
    SecurityHandler handler;
    EXPECT_EQ(openSecurityHandler(fields, &handler), HANDLER_UNSUPPORTED) << c.name;
    // Set even on refusal, so a caller can tell an encrypted file it cannot handle from one that
    // is not encrypted.
    EXPECT_TRUE(handler.encrypted);
  }
}

// Seals the same data twice for object 12 and once for object 13, then opens the first result
// again, for strings and for streams under each kind of cipher.
TEST(SecurityHandler, DataEncipheredReadsBack) {
  const std::string text = "(D:20260101000000) and a longer text of more than one block";
  for (const char* file : {"R 2,", "R 4, RC4", "R 4, AES", "R 6, AES"}) {
    SecurityHandler handler;
    ASSERT_EQ(openSecurityHandler(fieldsOf(caseNamed(file)), &handler), HANDLER_OPEN);
    for (bool isStream : {false, true}) {
      // Nothing, exactly one block, and 59 bytes ending inside a block: the lengths where padding
      // differs.
      for (size_t length : {size_t(0), size_t(16), text.size()}) {
        ByteBuffer sealed, again, opened, other;
        const uint8_t* data = reinterpret_cast<const uint8_t*>(text.data());
        ASSERT_TRUE(encryptObjectData(handler, isStream, 12, 0, 0, data, length, &sealed));
        ASSERT_TRUE(encryptObjectData(handler, isStream, 12, 0, 0, data, length, &again));
        ASSERT_TRUE(encryptObjectData(handler, isStream, 13, 0, 0, data, length, &other));
        // reruns give the same bytes; another object another cipher text
        EXPECT_EQ(hexOf(sealed.data(), sealed.used()), hexOf(again.data(), again.used())) << file;
        // Empty data is left out because RC4 turns it into nothing for both objects, so there
        // would be no difference to see.
        if (length) {
          EXPECT_NE(hexOf(sealed.data(), sealed.used()), hexOf(other.data(), other.used())) << file;
        }
        ASSERT_TRUE(decryptObjectData(handler, isStream, 12, 0, sealed.data(), sealed.used(), &opened));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(opened.data()), opened.used()), text.substr(0, length))
            << file;
        // The fields of the R 2 row name no method, so this also expects the handler to have
        // settled on RC4 by itself.
        const bool aes = handler.stringMethod != CRYPT_METHOD_RC4;
        // RC4 keeps the length. AES puts a 16-byte initialization vector in front and pads to the
        // next full block, adding a whole block when the data already fills one: 0 bytes give 32,
        // 16 give 48 and 59 give 80.
        EXPECT_EQ(sealed.used(), aes ? 16 + (length / 16 + 1) * 16 : length) << file;
      }
    }
  }
}

// Without a key both directions must answer false, so a caller never takes unprocessed bytes for a
// result.
TEST(SecurityHandler, NoKeyNoData) {
  SecurityHandler handler;
  ASSERT_EQ(openSecurityHandler(fieldsOf(caseNamed("R 4, both")), &handler), HANDLER_OPEN);
  EXPECT_FALSE(handler.haveKey);
  ByteBuffer out;
  const uint8_t data[4] = {1, 2, 3, 4};
  EXPECT_FALSE(encryptObjectData(handler, false, 1, 0, 0, data, 4, &out));
  EXPECT_FALSE(decryptObjectData(handler, true, 1, 0, data, 4, &out));
}
