// The batch loop over a source name's matches with a scripted pipeline in
// place of the rotation: output paths, report lines and the run's status.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "driver_test_support.h"
#include "platform/path_text.h"
#include "shared/protocol.h"
#include "tool/driver/batch_driver.h"
#include "tool/link/frontend_link.h"

namespace {

struct Call {
  std::string source;
  std::string output;
  std::vector<std::string> tokens;
};

std::vector<Call> calls;
std::map<std::string, int> resultByName;  // source name part -> result
std::string stopWhileRotating;            // create the stop file while this one runs

int scriptedRotate(const char* sourcePath, const char* outputPath, const char* tokenText, const int32_t* tokenOffsets,
                   int32_t tokenCount) {
  Call call{sourcePath, outputPath, {}};
  for (int32_t i = 0; i < tokenCount; ++i) call.tokens.push_back(tokenText + tokenOffsets[i]);
  calls.push_back(call);
  std::string name = std::string(sourcePath).substr(namePartStart(sourcePath));
  if (name == stopWhileRotating) {
    std::ofstream("stop").put('x');
    return stopRequested() ? STATUS_BREAK : STATUS_COMPLETED;
  }
  auto it = resultByName.find(name);
  return it == resultByName.end() ? STATUS_COMPLETED : it->second;
}

class BatchDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    resultByName.clear();
    stopWhileRotating.clear();
    ASSERT_TRUE(prepareStopPath());
  }

  // Run the batch over texts that pass the test pass; answers the status.
  int run(const std::vector<std::string>& texts, std::string* printed = nullptr) {
    ArgumentList list;
    EXPECT_TRUE(obtainArgumentList(&list));
    for (const std::string& t : texts) EXPECT_TRUE(appendArgument(&list, t.data(), t.size()));
    TestedArguments tested;
    int status = testArguments(list, &tested);
    EXPECT_EQ(status, STATUS_COMPLETED);
    if (status != STATUS_COMPLETED) return status;
    std::string out = printedBy([&] { status = runBatch(list, tested, scriptedRotate); });
    if (printed) *printed = out;
    return status;
  }

  std::vector<std::string> outputs() const {
    std::vector<std::string> paths;
    for (const Call& c : calls) paths.push_back(c.output);
    return paths;
  }

  ScratchFolder folder;
};

TEST_F(BatchDriver, DefaultNamesFollowTheSourceNameAsTyped) {
  std::filesystem::create_directory(folder.path("docs"));
  folder.write("docs/Report.PDF", "x");
  std::string printed;
  ASSERT_EQ(run({"docs/Report.PDF", "/p1", "/r90"}, &printed), STATUS_COMPLETED);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].source, folder.path("docs/Report.PDF"));  // a full path
  EXPECT_EQ(calls[0].output, "docs/Report-r.pdf");            // as typed, relative
  EXPECT_EQ(calls[0].tokens, (std::vector<std::string>{"/p1", "/r90"}));  // the switches alone
  EXPECT_EQ(printed, "Source File Name:\n" + folder.path("docs/Report.PDF") +
                         "\nCreated File Name:\ndocs/Report-r.pdf\n\n");
}

TEST_F(BatchDriver, WildcardsRotateEveryMatchAndTheFirstFailureDecides) {
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf"}) folder.write(name, "x");
  resultByName = {{"a.pdf", STATUS_ENCRYPTED}, {"b.pdf", STATUS_CANT_WRITE}, {"d.pdf", STATUS_ERROR}};
  std::string printed;
  EXPECT_EQ(run({"*.pdf", "/r90"}, &printed), STATUS_ENCRYPTED);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_NE(printed.find("a-r.pdf\nX Encrypted\n"), std::string::npos);
  EXPECT_NE(printed.find("b-r.pdf\nX Can't Write File\n"), std::string::npos);
  EXPECT_NE(printed.find("c-r.pdf\n\n"), std::string::npos);  // success: an empty line
  EXPECT_NE(printed.find("d-r.pdf\nX Error\n"), std::string::npos);
}

TEST_F(BatchDriver, FolderAndPatternOutputs) {
  folder.write("one.pdf", "x");
  folder.write("notafolder", "x");
  std::filesystem::create_directory(folder.path("out"));
  ASSERT_EQ(run({"one.pdf", "out", "/r90"}), STATUS_COMPLETED);
  ASSERT_EQ(run({"one.pdf", "out/", "/r90"}), STATUS_COMPLETED);  // one separator always added
  ASSERT_EQ(run({"one.pdf", "new_*.pdf", "/r90"}), STATUS_COMPLETED);
  ASSERT_EQ(run({"notafolder", "one.pdf", "/r90"}), STATUS_COMPLETED);  // an existing file: a pattern
  EXPECT_EQ(outputs(), (std::vector<std::string>{"out/one-r.pdf", "out//one-r.pdf", "new_.pdf", "notafolder"}));
}

TEST_F(BatchDriver, MatchesComeInNameOrderAndThePipelineSeesOnlySwitches) {
  // enough names that a directory's own order would hardly happen to be sorted
  std::vector<std::string> names;
  for (int i = 0; i < 24; ++i) names.push_back(std::string(1, static_cast<char>('a' + (i * 7) % 24)) + ".pdf");
  names.push_back("B.pdf");
  names.push_back("-p2.pdf");
  for (const std::string& name : names) folder.write(name, "x");
  ASSERT_EQ(run({"*.pdf", "-p1", "/r90"}), STATUS_COMPLETED);
  std::vector<std::string> seen;
  for (const Call& c : calls) seen.push_back(c.source.substr(namePartStart(c.source.c_str())));
  std::sort(names.begin(), names.end());  // byte order: "-" and capitals first
  EXPECT_EQ(seen, names);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].tokens, (std::vector<std::string>{"-p1", "/r90"}));
}

TEST_F(BatchDriver, AnOutputNeverReplacesAnotherSource) {
  struct Case {
    std::vector<std::string> files;
    std::vector<std::string> texts;
    std::vector<std::string> rotated;  // sources handed to the pipeline
    int status;
  } cases[] = {
      // a's default output is the older a-r.pdf, itself a source of the run
      {{"a.pdf", "a-r.pdf"}, {"*.pdf", "/r90"}, {"a-r.pdf"}, STATUS_CANT_WRITE},
      // a plain output name that names one of the sources: only that source may replace it
      {{"a.pdf", "b.pdf", "c.pdf"}, {"*.pdf", "b.pdf", "/r90"}, {"b.pdf"}, STATUS_CANT_WRITE},
      // every source written over itself
      {{"a.pdf", "b.pdf"}, {"*.pdf", "*.pdf", "/r90"}, {"a.pdf", "b.pdf"}, STATUS_COMPLETED},
      {{"a.pdf"}, {"a.pdf", "a.pdf", "/r90"}, {"a.pdf"}, STATUS_COMPLETED},
      // outputs that are no source may meet: the last one written stays
      {{"a.pdf", "b.pdf"}, {"*.pdf", "out.pdf", "/r90"}, {"a.pdf", "b.pdf"}, STATUS_COMPLETED},
  };
  for (const Case& c : cases) {
    ScratchFolder scratch;
    calls.clear();
    for (const std::string& name : c.files) scratch.write(name, "x");
    std::string printed;
    EXPECT_EQ(run(c.texts, &printed), c.status) << c.texts[1];
    std::vector<std::string> rotated;
    for (const Call& call : calls) rotated.push_back(call.source.substr(namePartStart(call.source.c_str())));
    EXPECT_EQ(rotated, c.rotated) << c.texts[1];
    if (c.status == STATUS_CANT_WRITE) {
      EXPECT_NE(printed.find("\nX Can't Write File\n"), std::string::npos) << printed;
    }
  }
  // another name of a source is that source
  folder.write("a.pdf", "x");
  folder.write("b.pdf", "x");
  std::filesystem::create_symlink(folder.path("b.pdf"), folder.path("link"));
  calls.clear();
  EXPECT_EQ(run({"*.pdf", "link", "/r90"}), STATUS_CANT_WRITE);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].source, folder.path("b.pdf"));
}

TEST_F(BatchDriver, StopRequests) {
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) folder.write(name, "x");
  // a request before the first file: nothing is rotated
  folder.write("stop", "");
  EXPECT_EQ(run({"*.pdf", "/r90"}), STATUS_BREAK);
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(folder.exists("stop"));
  // a request during the second file: no result line for it, no third file
  stopWhileRotating = "b.pdf";
  std::string printed;
  EXPECT_EQ(run({"*.pdf", "/r90"}, &printed), STATUS_BREAK);
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(printed.substr(printed.size() - 7), "-r.pdf\n") << printed;
}

TEST_F(BatchDriver, NoMatchLeftAtCountingTime) {
  folder.write("a.pdf", "x");
  ArgumentList list;
  ASSERT_TRUE(obtainArgumentList(&list));
  TestedArguments tested;
  tested.sourceName = "gone*.pdf";
  EXPECT_EQ(runBatch(list, tested, scriptedRotate), STATUS_NO_SOURCE);
  folder.write("stop", "");  // the stop poll comes first
  EXPECT_EQ(runBatch(list, tested, scriptedRotate), STATUS_BREAK);
  EXPECT_TRUE(calls.empty());
}

TEST_F(BatchDriver, NoMemoryForTheListIsAnError) {
  for (const char* name : {"a.pdf", "b.pdf"}) folder.write(name, "x");
  ArgumentList list;
  ASSERT_TRUE(obtainArgumentList(&list));
  TestedArguments tested;
  tested.sourceName = "*.pdf";
  displayFlag = false;
  for (long n = 1; n <= 4; ++n) {
    platform::failAllocationAfter(n);
    EXPECT_EQ(runBatch(list, tested, scriptedRotate), STATUS_ERROR) << n;
  }
  platform::failAllocationAfter(0);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(runBatch(list, tested, scriptedRotate), STATUS_COMPLETED);
}

TEST(OutputPath, DefaultNameCut) {
  char out[kPathBufferSize];
  std::string stem(260, 's');
  // a stem of 260 characters: cut to 252 before "-r.pdf"
  ASSERT_EQ(buildOutputPath((stem + ".pdf").c_str(), ("/in/" + stem + ".pdf").c_str(), nullptr, out, sizeof out),
            STATUS_COMPLETED);
  EXPECT_EQ(std::string(out), std::string(252, 's') + "-r.pdf");
  // 253 characters stay whole
  std::string edge(253, 'e');
  ASSERT_EQ(buildOutputPath((edge + ".pdf").c_str(), ("/x/" + edge + ".pdf").c_str(), nullptr, out, sizeof out),
            STATUS_COMPLETED);
  EXPECT_EQ(std::string(out), edge + "-r.pdf");
  // the cut counts the folder part too, but never cuts into it
  std::string folderPart = std::string(252, 'f') + "/";
  EXPECT_EQ(buildOutputPath((folderPart + "a.pdf").c_str(), "/in/a.pdf", nullptr, out, sizeof out), STATUS_ERROR);
  std::string shortFolder = std::string(100, 'f') + "/";
  ASSERT_EQ(buildOutputPath((shortFolder + stem + ".pdf").c_str(), ("/in/" + stem + ".pdf").c_str(), nullptr, out,
                            sizeof out),
            STATUS_COMPLETED);
  EXPECT_EQ(std::string(out), shortFolder + std::string(151, 's') + "-r.pdf");
}

TEST(OutputPath, NamesBeyondThePlatformEndTheFile) {
  ScratchFolder folder;
  char out[kPathBufferSize];
  std::string huge(longestPath() + 10, 'p');
  EXPECT_EQ(buildOutputPath("a.pdf", "/in/a.pdf", (huge + ".pdf").c_str(), out, sizeof out), STATUS_ERROR);
  EXPECT_EQ(buildOutputPath("a.pdf", "/in/a.pdf", "*.pdf", out, 4), STATUS_ERROR);
  EXPECT_EQ(buildOutputPath("a.pdf", "/in/a.pdf", "*.pdf", out, sizeof out), STATUS_COMPLETED);
  EXPECT_STREQ(out, "a.pdf");
}

}  // namespace
