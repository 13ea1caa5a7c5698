// Gathering the argument texts from command lines and option files, and the
// test pass with the switch table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_test_support.h"
#include "shared/protocol.h"
#include "tool/driver/argument_list.h"
#include "tool/driver/option_file.h"

namespace {

// Writes content under the name "options" and reads it back token by token. The open uses the bare
// name, which works because a ScratchFolder makes itself the current folder, so the caller's
// folder must still be in place.
std::vector<std::string> tokensOf(const ScratchFolder& folder, const std::string& content) {
  folder.write("options", content);
  OptionFile file;
  EXPECT_TRUE(openOptionFile("options", &file));
  std::vector<std::string> tokens;
  ByteBuffer token;
  for (;;) {
    long length = readOptionToken(&file, &token);
    // The end of the file has its own value, apart from length 0, which is what an empty quoted
    // token gives: "\"\" x" must yield "" and then "x" before the loop ends.
    if (length == TOKEN_NONE) break;
    EXPECT_GE(length, 0);
    // Built from the length, not up to a terminator, so that a zero byte inside a token survives:
    // the content a, zero, b, space, c has to give a first token of 3 characters.
    tokens.emplace_back(reinterpret_cast<const char*>(token.data()), static_cast<size_t>(length));
  }
  return tokens;
}

TEST(OptionToken, Grammar) {
  ScratchFolder folder;
  struct Case {
    std::string content;
    std::vector<std::string> tokens;
  } cases[] = {
      {"", {}},
      {"  \r\n\n ", {}},
      {"a.pdf /r90", {"a.pdf", "/r90"}},
      {"\"my file.pdf\" /r90\n", {"my file.pdf", "/r90"}},
      {"'it\"s.pdf'\n'a b'", {"it\"s.pdf", "a b"}},
      {"\"\" x", {"", "x"}},                                   // an empty quoted token counts
      {"; comment /r90\n/p1\r; another\r/r180", {"/p1", "/r180"}},
      {"a;b ;c", {"a;b"}},                                     // ";" starts a comment only at a token's start
      {"a\tb c", {"a\tb", "c"}},                               // tab belongs to the token
      {"\"open quote\n/r90", {"open quote", "/r90"}},          // an unclosed quote ends at the line end
      {"\"open quote\r\n/r90", {"open quote", "/r90"}},
      {"\"to the end", {"to the end"}},
      {"x\"y\" z", {"x\"y\"", "z"}},                           // a quote inside a token is ordinary
      {";only a comment", {}},
      {std::string("a\0b c", 5), {std::string("a\0b", 3), "c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(tokensOf(folder, c.content), c.tokens) << c.content;
}

TEST(OptionToken, LongTokensAndFileWindowsWhole) {
  ScratchFolder folder;
  // tokens longer than any path and across the reader's 4096-byte windows
  std::string longToken(10000, 'x');
  std::string content;
  // Each line takes 10002 bytes, so the three tokens start at 0, 10002 and 20004, which is 0, 1810
  // and 3620 bytes into a window. The window ends thus cut each token at different places.
  for (int i = 0; i < 3; ++i) content += longToken + "\r\n";
  std::vector<std::string> tokens = tokensOf(folder, content);
  ASSERT_EQ(tokens.size(), 3u);
  for (const std::string& t : tokens) EXPECT_EQ(t, longToken);
}

TEST(OptionToken, ATokenBeyondAnyArgumentIsRefused) {
  ScratchFolder folder;
  // The limit itself is still accepted: a token of exactly kLongestToken bytes is read whole, and
  // the space and "next" after it show that it ends at its separator and not at the end of the
  // file.
  folder.write("options", "/r90 " + std::string(kLongestToken, 'x') + " next");
  OptionFile file;
  ASSERT_TRUE(openOptionFile("options", &file));
  ByteBuffer token;
  EXPECT_EQ(readOptionToken(&file, &token), 4);
  EXPECT_EQ(readOptionToken(&file, &token), static_cast<long>(kLongestToken));
  // One byte more is refused, and this time the whole gathering is asked, to see the refusal come
  // out as a run status rather than as a token length.
  folder.write("options", std::string(kLongestToken + 1, 'x'));
  ArgumentList list;
  ASSERT_TRUE(obtainArgumentList(&list));
  EXPECT_EQ(gatherOptionFile(&list, "options"), STATUS_BAD_PARAMETER);
}

TEST(Gathering, AnyBytesEndWithAStatus) {
  ScratchFolder folder;
  folder.write("a.pdf", "%PDF");
  // option files of random bytes, biased towards the grammar's own characters
  const char alphabet[] = " \r\n\t;\"'/-prnujw0123456789,.\\*?\x81\x95\xff\x00" "apdf";
  // A fixed seed gives the same 1500 files on each run, so a failing round can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 1500; ++round) {
    std::string content;
    size_t length = next() % 200;
    // The shift drops the low bits, which repeat after few steps in a generator of this kind.
    // Taking 1 from the size leaves out the literal's own terminator but keeps the zero byte
    // written in it.
    for (size_t i = 0; i < length; ++i) content += alphabet[(next() >> 8) % (sizeof alphabet - 1)];
    folder.write("opts", content);
    ArgumentList list;
    std::vector<std::string> args = {"OrvaneC", "opts"};
    std::vector<char*> argv = {args[0].data(), args[1].data()};
    ASSERT_TRUE(obtainArgumentList(&list));
    int status = gatherCommandLine(&list, 2, argv.data());
    // Gathering only splits texts and does not judge them, so even random bytes must complete
    // here; complaints about their meaning are left to testArguments below.
    ASSERT_EQ(status, STATUS_COMPLETED);
    TestedArguments tested;
    status = testArguments(list, &tested);
    EXPECT_TRUE(status == STATUS_COMPLETED || status == STATUS_BAD_PARAMETER || status == STATUS_NO_SOURCE ||
                status == STATUS_NO_FOLDER || status == STATUS_BAD_ANGLE)
        << status;
    if (status == STATUS_COMPLETED) {
      EXPECT_TRUE(tested.sourceName && tested.angleSwitches > 0);
    }
  }
}

// Each text is taken up to its terminator, so a text with a zero byte inside would come out
// shortened here.
std::vector<std::string> textsOf(const ArgumentList& list) {
  std::vector<std::string> texts;
  for (int32_t i = 0; i < list.count; ++i) texts.push_back(list.at(i));
  return texts;
}

// Takes args by value because gatherCommandLine wants writable char pointers. The program name
// goes in before the pointers are collected, since inserting it afterwards would move the strings.
// The callers read the list once args is gone, so the list has to hold its own copies of the
// texts.
int gather(std::vector<std::string> args, ArgumentList* list) {
  std::vector<char*> argv;
  args.insert(args.begin(), "OrvaneC");
  for (std::string& a : args) argv.push_back(a.data());
  EXPECT_TRUE(obtainArgumentList(list));
  return gatherCommandLine(list, static_cast<int>(argv.size()), argv.data());
}

TEST(Gathering, CommandLineTakesOptionFilesInPlace) {
  ScratchFolder folder;
  folder.write("opts", "\"a b.pdf\" /r90\n; skipped\n-p1");
  folder.write("nested", "x");
  folder.write("data.pdf", "not read");
  ArgumentList list;
  ASSERT_EQ(gather({"first.pdf", "opts", "-n", "nested", "missing-folder", "data.pdf"}, &list), STATUS_COMPLETED);
  // a PDF name is never read as an option file, a missing file passes as text
  EXPECT_EQ(textsOf(list), (std::vector<std::string>{"first.pdf", "a b.pdf", "/r90", "-p1", "-n", "x",
                                                     "missing-folder", "data.pdf"}));
  // offsets: each the previous plus the text and its terminator
  for (int32_t i = 0; i < list.count; ++i)
    EXPECT_EQ(list.offsets[i + 1], list.offsets[i] + static_cast<int32_t>(std::strlen(list.at(i))) + 1);
}

TEST(Gathering, TokensOfAnOptionFileAreNotOpenedAgain) {
  ScratchFolder folder;
  // The token "inner" is also the name of an existing file. Were it opened in turn, the list would
  // hold "/r90" instead, and option files naming each other could go round without end.
  folder.write("outer", "inner");
  folder.write("inner", "/r90");
  ArgumentList list;
  ASSERT_EQ(gather({"outer"}, &list), STATUS_COMPLETED);
  EXPECT_EQ(textsOf(list), std::vector<std::string>{"inner"});
}

TEST(Gathering, GrowsPastTheFirstBlockAndTable) {
  ScratchFolder folder;
  // 2000 tokens of 100 bytes: both the text block and the table double
  std::string content;
  for (int i = 0; i < 2000; ++i) content += std::string(99, 'a' + i % 26) + std::to_string(i % 10) + "\n";
  folder.write("many", content);
  ArgumentList list;
  ASSERT_EQ(gather({"many"}, &list), STATUS_COMPLETED);
  ASSERT_EQ(list.count, 2000);
  // The last token shows that the earlier growths kept order and content: 1999 % 26 is 23, the
  // letter x, and 1999 % 10 is 9.
  EXPECT_EQ(std::string(list.at(1999)), std::string(99, 'a' + 1999 % 26) + "9");
  EXPECT_GE(list.text.size(), 2000u * 100u + 3277u);
  EXPECT_GE(list.offsets.count(), 2000u + 13u);
}

TEST(Gathering, NoMemoryWhileGrowingIsAnError) {
  ScratchFolder folder;
  std::string content;
  for (int i = 0; i < 400; ++i) content += std::string(200, 'q') + "\n";
  folder.write("many", content);
  // every allocation from the first to well past the growths fails once
  for (long n = 1; n <= 12; ++n) {
    ArgumentList list;
    std::vector<std::string> args = {"OrvaneC", "many"};
    std::vector<char*> argv = {args[0].data(), args[1].data()};
    // Armed only after the arguments are built, so that n counts from obtaining the list onwards.
    // A list that can't be obtained is turned into STATUS_ERROR, which lets both stages share the
    // check below.
    platform::failAllocationAfter(n);
    int status = obtainArgumentList(&list) ? gatherCommandLine(&list, 2, argv.data()) : STATUS_ERROR;
    // Disarmed before the checks, so that a failure still pending can't strike outside the calls
    // under test.
    platform::failAllocationAfter(0);
    if (status == STATUS_COMPLETED) {
      // A run may complete when n lies beyond its last allocation, but then with all 400 texts: a
      // list cut short must not pass as a success.
      EXPECT_EQ(list.count, 400) << n;
    } else {
      EXPECT_EQ(status, STATUS_ERROR) << n;
    }
  }
}

TEST(Gathering, FrontEndOptionFile) {
  ScratchFolder folder;
  ArgumentList list;
  ASSERT_TRUE(obtainArgumentList(&list));
  // Asked for by name, a missing option file is an error of its own, while on the command line a
  // missing name passes on as a text. The failed call must leave the list empty, as the same list
  // is filled and compared next.
  EXPECT_EQ(gatherOptionFile(&list, "1312-TMP"), STATUS_NO_OPTION_FILE);
  folder.write("1312-TMP", "\"C:\\docs\\a.pdf\"\n/p1-3\n/r90\n");
  EXPECT_EQ(gatherOptionFile(&list, "1312-TMP"), STATUS_COMPLETED);
  EXPECT_EQ(textsOf(list), (std::vector<std::string>{"C:\\docs\\a.pdf", "/p1-3", "/r90"}));
  // a folder is no option file
  std::filesystem::create_directory(folder.path("dir"));
  EXPECT_EQ(gatherOptionFile(&list, "dir"), STATUS_NO_OPTION_FILE);
}

struct TestCase {
  std::vector<std::string> texts;
  int status;
};

// The tested values point into list, which must outlive them.
int testTexts(const std::vector<std::string>& texts, TestedArguments* tested, ArgumentList* list) {
  EXPECT_TRUE(obtainArgumentList(list));
  // Texts go straight into the list without the gathering step, so a name such as "plain" reaches
  // the test pass as a text although a file of that name exists.
  for (const std::string& t : texts) EXPECT_TRUE(appendArgument(list, t.data(), t.size()));
  return testArguments(*list, tested);
}

// For callers that look only at the status or the global flags: the list ends with this call, and
// sourceName and outputSlot in tested must not be read afterwards.
int testTexts(const std::vector<std::string>& texts, TestedArguments* tested) {
  ArgumentList list;
  return testTexts(texts, tested, &list);
}

TEST(TestPass, SwitchTableAndListOrder) {
  ScratchFolder folder;
  folder.write("a.pdf", "%PDF");
  folder.write("b.PDF", "%PDF");
  folder.write("plain", "x");
  std::filesystem::create_directory(folder.path("out"));
  // The first text that fails decides the status: "nosuch.pdf" before "/r45" gives
  // STATUS_NO_SOURCE, the other way round STATUS_BAD_ANGLE. A missing angle or PDF name can be
  // told only once the whole list has been walked. One name besides the source fits, as the output
  // slot, and it may stand before the source, as "out" does.
  const TestCase cases[] = {
      {{"a.pdf", "/r90"}, STATUS_COMPLETED},
      {{"a.pdf", "/r0"}, STATUS_COMPLETED},
      {{"a.pdf", "-R270", "/R180"}, STATUS_COMPLETED},
      {{"a.pdf", "/r45"}, STATUS_BAD_ANGLE},
      {{"nosuch.pdf", "/r45"}, STATUS_NO_SOURCE},
      {{"/r45", "nosuch.pdf"}, STATUS_BAD_ANGLE},
      {{"a.pdf", "/r090"}, STATUS_BAD_ANGLE},
      {{"a.pdf", "/r 90"}, STATUS_BAD_ANGLE},
      {{"a.pdf", "/r"}, STATUS_BAD_ANGLE},
      {{"a.pdf", "/p1-3"}, STATUS_BAD_PARAMETER},  // no angle
      {{"/r90"}, STATUS_BAD_PARAMETER},            // no PDF name
      {{"a.pdf", "/p1,5-8,15-", "/r90"}, STATUS_COMPLETED},
      {{"a.pdf", "/p-", "/p5-3", "/p0", "/p1,,2", "/r90"}, STATUS_COMPLETED},
      {{"a.pdf", "/p", "/r90"}, STATUS_BAD_PARAMETER},
      {{"a.pdf", "/p,1", "/r90"}, STATUS_BAD_PARAMETER},
      {{"a.pdf", "/p1,", "/r90"}, STATUS_BAD_PARAMETER},
      {{"a.pdf", "/p1;2", "/r90"}, STATUS_BAD_PARAMETER},
      {{"a.pdf", "/no", "/r90"}, STATUS_BAD_PARAMETER},
      {{"a.pdf", "/u", "/r90"}, STATUS_COMPLETED},
      {{"a.pdf", "-U"}, STATUS_COMPLETED},         // upright stands in for an angle
      {{"a.pdf", "/p2-", "/u", "/us"}, STATUS_COMPLETED},
      {{"a.pdf", "/ux", "/r90"}, STATUS_BAD_PARAMETER},
      {{"a.pdf", "/jpx", "/r90"}, STATUS_BAD_PARAMETER},
      {{"a.pdf", "/US", "-Jp", "/N", "/r90"}, STATUS_COMPLETED},
      {{"a.pdf", "/x", "-q1", "/w", "/W12-TMP", "-", "/r90"}, STATUS_COMPLETED},  // ignored
      {{"a.pdf", "/", "out", "/r90"}, STATUS_BAD_PARAMETER},  // "/" names the root folder: a second slot
      {{"a.pdf", "b.PDF", "/r90"}, STATUS_BAD_PARAMETER},  // an existing file, no earlier output of a.pdf
      {{"a.pdf", "b.PDF", "c.pdf", "/r90"}, STATUS_BAD_PARAMETER},
      {{"a.pdf", "out", "b.pdf", "/r90"}, STATUS_BAD_PARAMETER},  // the folder took the slot
      {{"a.pdf", "b.pdf", "out", "/r90"}, STATUS_BAD_PARAMETER},
      {{"out", "a.pdf", "/r90"}, STATUS_COMPLETED},
      {{"a.pdf", "out", "out", "/r90"}, STATUS_BAD_PARAMETER},
      {{"a.pdf", "nofolder", "/r90"}, STATUS_NO_FOLDER},
      {{"a.pdf", "", "/r90"}, STATUS_NO_FOLDER},
      {{"a.pdf", "plain", "/r90"}, STATUS_COMPLETED},  // decided per file later
      {{"-a.pdf", "/r90"}, STATUS_NO_SOURCE},          // ends in .pdf: a PDF name, not a switch
      {{"*.pdf", "/r90"}, STATUS_COMPLETED},
      {{"z*.pdf", "/r90"}, STATUS_NO_SOURCE},
      {{".pdf", "/r90"}, STATUS_NO_SOURCE},
      {{"pdf", "/r90"}, STATUS_NO_FOLDER},
  };
  for (const TestCase& c : cases) {
    TestedArguments tested;
    std::string shown;
    // Brackets keep an empty text visible in a failure message, as in [a.pdf][][/r90].
    for (const std::string& t : c.texts) shown += "[" + t + "]";
    EXPECT_EQ(testTexts(c.texts, &tested), c.status) << shown;
  }
}

TEST(TestPass, FlagsFollowTheListInOrder) {
  ScratchFolder folder;
  folder.write("a.pdf", "%PDF");
  TestedArguments tested;
  // The first /jp turns Japanese messages on and /us turns them off again; /r45 then ends the
  // walk. Had the last /jp been reached, the flag would be true.
  EXPECT_EQ(testTexts({"/jp", "a.pdf", "/us", "/r45", "/jp"}, &tested), STATUS_BAD_ANGLE);
  EXPECT_FALSE(japaneseMessages);  // the walk stopped before the last /jp
  EXPECT_TRUE(displayFlag);
  TestedArguments again;
  // This list is kept by the test because sourceName is read below and points into it. The flags
  // are globals and nothing resets them between the two calls, so the second starts from what the
  // first left.
  ArgumentList list;
  EXPECT_EQ(testTexts({"a.pdf", "-n", "/jp", "/r90"}, &again, &list), STATUS_COMPLETED);
  EXPECT_FALSE(displayFlag);
  EXPECT_TRUE(japaneseMessages);
  EXPECT_STREQ(again.sourceName, "a.pdf");
  EXPECT_EQ(again.outputSlot, nullptr);
  EXPECT_EQ(again.angleSwitches, 1);
}

TEST(TestPass, NamesLongerThanThePlatformTakesAreRefused) {
  ScratchFolder folder;
  std::string tooLong(platform::maximumPathLength() + 1, 'n');
  TestedArguments tested;
  // Neither name exists on disk, yet the answer is STATUS_BAD_PARAMETER and not STATUS_NO_SOURCE
  // or, for the output below, STATUS_NO_FOLDER: being too long counts before being absent.
  EXPECT_EQ(testTexts({tooLong + ".pdf", "/r90"}, &tested), STATUS_BAD_PARAMETER);
  folder.write("a.pdf", "%PDF");
  TestedArguments second;
  EXPECT_EQ(testTexts({"a.pdf", tooLong, "/r90"}, &second), STATUS_BAD_PARAMETER);
  // beyond 259 characters but within the platform's limit a name is taken
  if (platform::maximumPathLength() > 400) {
    std::string longFolder(200, 'f');
    std::filesystem::create_directory(folder.path(longFolder));
    // The length is split over a folder of 200 and a file name of 154 characters because file
    // systems commonly limit a single name to 255. With the 25 characters of the scratch folder
    // and two separators the path comes to 381, above 259 and below the 400 asked for.
    std::string longSource = folder.path(longFolder) + "/" + std::string(150, 's') + ".pdf";
    folder.write(longFolder + "/" + std::string(150, 's') + ".pdf", "%PDF");
    TestedArguments third;
    EXPECT_EQ(testTexts({longSource, "/r90"}, &third), STATUS_COMPLETED);
  }
}

}  // namespace
