// Whole modern files through rotateFile: cross-reference streams, object
// streams, hybrid trailers and chains of both forms, checked with qpdf.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "shared/protocol.h"
#include "tests/modern/modern_fixtures.h"
#include "tests/rotate/rotate_fixtures.h"

using fixture::Layout;
using fixture::Object;
using fixture::XrefForm;
using rotatetest::RotateFolder;
using rotatetest::haveTools;
using rotatetest::qpdfCheck;
using rotatetest::rotations;

namespace {

struct FormCase {
  const char* name;
  std::string source;
  std::vector<std::string> tokens;
  std::vector<int> expected;
};

std::vector<FormCase> formCases() {
  std::vector<FormCase> cases;
  Layout stream;
  cases.push_back({"StreamOnlyWithCompressedPages",
                   fixture::build(fixture::pageDocument(3, "", true, true), stream).bytes,
                   {"/r90"},
                   {90, 90, 90}});
  cases.push_back({"StreamOnlyWithPlainPagesAndPageList",
                   fixture::build(fixture::pageDocument(3, "", false, true), stream).bytes,
                   {"/p2-", "/r270"},
                   {0, 270, 270}});
  Layout noPredictor;
  noPredictor.predictor = false;
  cases.push_back({"StreamWithoutPredictor", fixture::build(fixture::pageDocument(2, "", true), noPredictor).bytes,
                   {"/r180"},
                   {180, 180}});
  // the tree inside the object stream hands its /Rotate to a compressed page
  cases.push_back({"InheritedRotationOfACompressedPage",
                   fixture::build(fixture::pageDocument(2, " /Rotate 90", true, true), stream).bytes,
                   {"/p1", "/r90"},
                   {180, 90}});
  {
    // a plain page whose /Rotate refers to a number inside the object stream
    std::vector<Object> objects = fixture::pageDocument(1, "", false, true);
    objects[2].body = "<< /Type /Page /Parent 2 0 R /Rotate 8 0 R >>";
    objects.push_back({8, "270", true});
    cases.push_back({"IndirectRotateInsideAnObjectStream", fixture::build(objects, stream).bytes, {"/r180"}, {90}});
  }
  Layout hybrid;
  hybrid.form = XrefForm::Hybrid;
  cases.push_back({"HybridTrailerWithXRefStm", fixture::build(fixture::pageDocument(2, "", true, false), hybrid).bytes,
                   {"/r90"},
                   {90, 90}});
  {
    // a classic file updated with a cross-reference stream that moves page 3
    // into an object stream and turns it
    fixture::Built base = fixture::buildClassic(fixture::pageDocument(2));
    std::vector<Object> changed = {{3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 180 >>", true}};
    cases.push_back({"StreamSectionUpdatingAClassicTable", fixture::buildUpdate(changed, XrefForm::Stream, base).bytes,
                     {"/r90"},
                     {270, 90}});
  }
  {
    // a stream file updated with a classic section
    fixture::Built base = fixture::build(fixture::pageDocument(2, "", true, true), stream);
    std::vector<Object> changed = {{4, "<< /Type /Page /Parent 2 0 R /Rotate 90 >>"}};
    cases.push_back({"ClassicSectionUpdatingAStream", fixture::buildUpdate(changed, XrefForm::Classic, base).bytes,
                     {"/r90"},
                     {90, 180}});
  }
  {
    // the information dictionary inside the object stream is written anew
    std::vector<Object> objects = fixture::pageDocument(1, "", true, true);
    objects.push_back({9, "<< /Title (kept) /Producer (old) >>", true});
    Layout withInfo;
    withInfo.infoNumber = 9;
    cases.push_back({"InfoDictionaryInsideAnObjectStream", fixture::build(objects, withInfo).bytes, {"/r90"}, {90}});
  }
  {
    // offsets of the output that need a byte more than the source's length
    // did: the row widths the writer foretold don't hold, the rows are made anew
    std::vector<Object> objects = fixture::pageDocument(200, "", false, true);
    size_t plain = fixture::build(objects, stream).bytes.size();
    objects.push_back({300, "(" + std::string(65536 - 400 - plain, 'x') + ")"});
    std::string source = fixture::build(objects, stream).bytes;
    cases.push_back({"OutputOffsetsOutgrowTheSourcesWidth", source, {"/r90"}, std::vector<int>(200, 90)});
  }
  {
    // an object stream that decodes to more than streams are decoded ahead:
    // its first lookup decodes it
    std::vector<Object> objects = fixture::pageDocument(2, "", true, true);
    objects[2].body = "<< /Type /Page /Parent 2 0 R /Filler (" + std::string(5 << 20, 'a') + ") >>";
    cases.push_back({"LargeObjectStreamDecodedByItsLookup", fixture::build(objects, stream).bytes, {"/r90"}, {90, 90}});
  }
  {
    // a source of 2 MiB and more: its streams are decoded by threads while the walk reads them, and
    // those written anew are made by threads as far ahead of the writer as their bytes allow
    std::vector<Object> objects = fixture::pageDocument(2000, "", true, true);
    for (size_t i = 2; i < objects.size(); ++i) objects[i].group = int(i / 40);
    objects.push_back({3000, "(" + std::string(3 << 20, 'f') + ")"});
    cases.push_back({"ManyObjectStreamsOfALargeFile", fixture::build(objects, stream).bytes, {"/p2-", "/r90"},
                     [] {
                       std::vector<int> expected(2000, 90);
                       expected[0] = 0;
                       return expected;
                     }()});
  }
  return cases;
}

TEST(ModernRotation, EveryFormRotatesAndPassesQpdf) {
  if (!haveTools()) GTEST_SKIP() << "qpdf and pdfinfo are needed";
  for (const FormCase& c : formCases()) {
    RotateFolder folder;
    folder.write("in.pdf", c.source);
    ASSERT_EQ(rotatetest::rotate(folder.path("in.pdf"), folder.path("out.pdf"), c.tokens), STATUS_COMPLETED)
        << c.name;
    std::string check = qpdfCheck(folder.path("out.pdf"));
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << c.name << "\n" << check;
    EXPECT_NE(check.find("status 0"), std::string::npos) << c.name << "\n" << check;
    EXPECT_EQ(rotations(folder.path("out.pdf")), c.expected) << c.name;
    std::string out = folder.read("out.pdf");
    EXPECT_NE(out.find("/Type /XRef"), std::string::npos) << c.name;
    EXPECT_EQ(folder.read("in.pdf"), c.source) << c.name;
  }
}

// "n 0 obj" up to its "endobj", as the file holds it; empty when absent.
std::string objectText(const std::string& file, int number) {
  std::string header = "\n" + std::to_string(number) + " 0 obj\n";
  size_t at = file.find(header);
  if (at == std::string::npos) return "";
  size_t stop = file.find("endobj", at);
  return stop == std::string::npos ? "" : file.substr(at + 1, stop + 6 - at - 1);
}

// The decoded data of an object stream's text (its /Length direct).
std::string inflatedData(const std::string& object) {
  size_t key = object.find("/Length ");
  size_t data = object.find("stream\n");
  if (key == std::string::npos || data == std::string::npos) return "";
  size_t length = std::stoul(object.substr(key + 8));
  std::string out(1u << 20, '\0');
  uLongf size = out.size();
  if (uncompress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(object.data() + data + 7),
                 length) != Z_OK)
    return "";
  out.resize(size);
  return out;
}

// The object numbers of an object stream's pairs, in order.
std::vector<long> memberNumbers(const std::string& data, size_t count) {
  std::vector<long> numbers;
  const char* p = data.c_str();
  for (size_t k = 0; k < count; ++k) {
    char* after;
    numbers.push_back(std::strtol(p, &after, 10));
    std::strtol(after, &after, 10);
    p = after;
  }
  return numbers;
}

// The compressed entries qpdf lists ("5/0: compressed; stream = 51, index = 4").
std::vector<std::string> compressedEntries(const std::string& path) {
  std::vector<std::string> out;
  FILE* pipe = popen(("qpdf --show-xref '" + path + "'").c_str(), "r");
  char line[256];
  while (pipe && fgets(line, sizeof line, pipe)) {
    if (std::strstr(line, "compressed; stream")) out.push_back(line);
  }
  if (pipe) pclose(pipe);
  return out;
}

TEST(ModernRotation, ObjectStreamsWithAChangedMemberAreWrittenAnewTheOthersCopied) {
  if (!haveTools()) GTEST_SKIP() << "qpdf and pdfinfo are needed";
  // pages 3-5 in stream 21 with the page tree, pages 6-8 in stream 22, the
  // information dictionary in stream 23
  std::vector<Object> objects = fixture::pageDocument(6, "", true, true);
  for (Object& o : objects) o.group = o.number >= 6 ? 1 : 0;
  objects.push_back({20, "<< /Title (t) /Producer (old) >>", true, 2});
  Layout layout;
  layout.infoNumber = 20;
  layout.streamExtra[1] = "/Extends 21 0 R";
  const fixture::Built built = fixture::build(objects, layout);
  ASSERT_EQ(built.objectStreams, std::vector<int>({21, 22, 23}));
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]";
  struct Case {
    std::vector<std::string> tokens;
    std::vector<int> rotations;
    std::vector<int> rewritten;
    std::vector<int> copied;
  } cases[] = {
      {{"/p1-2", "/r90"}, {90, 90, 0, 0, 0, 0}, {21, 23}, {22}},
      {{"/p5", "/r180"}, {0, 0, 0, 0, 180, 0}, {22, 23}, {21}},
      {{"/r270"}, {270, 270, 270, 270, 270, 270}, {21, 22, 23}, {}},
  };
  RotateFolder folder;
  folder.write("in.pdf", built.bytes);
  const std::vector<std::string> sourceEntries = compressedEntries(folder.path("in.pdf"));
  ASSERT_EQ(sourceEntries.size(), 9u);
  for (const Case& c : cases) {
    const std::string name = c.tokens[0];
    ASSERT_EQ(rotatetest::rotate(folder.path("in.pdf"), folder.path("out.pdf"), c.tokens), STATUS_COMPLETED) << name;
    const std::string out = folder.read("out.pdf");
    EXPECT_NE(qpdfCheck(folder.path("out.pdf")).find("status 0"), std::string::npos) << name;
    EXPECT_EQ(rotations(folder.path("out.pdf")), c.rotations) << name;
    // every member keeps its stream and index, and no object leaves its stream
    EXPECT_EQ(compressedEntries(folder.path("out.pdf")), sourceEntries) << name;
    for (int number : {3, 6, 20}) EXPECT_EQ(objectText(out, number), "") << name << " " << number;
    for (int stream : c.copied) EXPECT_EQ(objectText(out, stream), objectText(built.bytes, stream)) << name;
    for (int stream : c.rewritten) {
      const std::string object = objectText(out, stream);
      const std::string before = inflatedData(objectText(built.bytes, stream));
      const std::string after = inflatedData(object);
      ASSERT_NE(after, "") << name << " " << stream;
      EXPECT_EQ(object.find("/DecodeParms"), std::string::npos) << name;
      EXPECT_EQ(object.find("/Extends 21 0 R") != std::string::npos, stream == 22) << name;
      size_t count = stream == 21 ? 5 : stream == 22 ? 3 : 1;
      EXPECT_NE(object.find("/N " + std::to_string(count) + " "), std::string::npos) << name;
      EXPECT_EQ(memberNumbers(after, count), memberNumbers(before, count)) << name;
      if (stream == 23) {
        EXPECT_NE(after.find("<<\n/CreationDate (D:"), std::string::npos) << after;
        EXPECT_NE(after.find("/Title (t)"), std::string::npos) << after;
        EXPECT_EQ(after.find("(old)"), std::string::npos) << after;
      } else {
        int degrees = c.rotations[stream == 21 ? 0 : 4];
        EXPECT_NE(after.find(page + " /Rotate " + std::to_string(degrees) + "\n>>"), std::string::npos) << after;
      }
    }
  }
}

TEST(ModernRotation, AStreamWhoseMembersAreOutOfOrderLetsTheChangedOnesGo) {
  if (!haveTools()) GTEST_SKIP() << "qpdf and pdfinfo are needed";
  std::vector<Object> objects = fixture::pageDocument(3, "", true, true);
  objects.push_back({9, "<< /Title (t) >>", true});
  Layout layout;
  layout.infoNumber = 9;
  layout.membersDescending = true;
  const fixture::Built built = fixture::build(objects, layout);
  RotateFolder folder;
  folder.write("in.pdf", built.bytes);
  ASSERT_EQ(rotatetest::rotate(folder.path("in.pdf"), folder.path("out.pdf"), {"/p2", "/r90"}), STATUS_COMPLETED);
  const std::string out = folder.read("out.pdf");
  EXPECT_NE(qpdfCheck(folder.path("out.pdf")).find("status 0"), std::string::npos);
  // (poppler reads no such stream, the source neither)
  EXPECT_EQ(objectText(out, 10), objectText(built.bytes, 10));
  EXPECT_NE(objectText(out, 4).find("/Rotate 90\n>>"), std::string::npos);
  EXPECT_NE(objectText(out, 9).find("/Title (t)"), std::string::npos);
}

TEST(ModernRotation, AMostlyCompressedSourceStaysAboutItsSize) {
  if (!haveTools()) GTEST_SKIP() << "qpdf and pdfinfo are needed";
  std::vector<Object> objects = fixture::pageDocument(3000, "", true, true);
  std::string source = fixture::build(objects, Layout{}).bytes;
  RotateFolder folder;
  folder.write("in.pdf", source);
  // every page turned: each one's object stream is written anew
  ASSERT_EQ(rotatetest::rotate(folder.path("in.pdf"), folder.path("out.pdf"), {"/r90"}), STATUS_COMPLETED);
  std::string out = folder.read("out.pdf");
  EXPECT_LE(double(out.size()), 1.05 * double(source.size()) + 65536.0);
  EXPECT_EQ(rotations(folder.path("out.pdf")), std::vector<int>(3000, 90));
  EXPECT_NE(qpdfCheck(folder.path("out.pdf")).find("status 0"), std::string::npos);
}

TEST(ModernRotation, DamagedModernFilesAreRebuiltWithTheirObjectStreams) {
  if (!haveTools()) GTEST_SKIP() << "qpdf and pdfinfo are needed";
  std::string good = fixture::build(fixture::pageDocument(2, " /Rotate 90", true, true), Layout{}).bytes;
  std::string wrongStart = good.substr(0, good.rfind("startxref")) + "startxref\n17\n%%EOF\n";
  std::string noTable = good.substr(0, good.rfind("\nstartxref")) + "\n";  // no startxref at all
  for (const std::string& damaged : {wrongStart, noTable}) {
    RotateFolder folder;
    folder.write("in.pdf", damaged);
    ASSERT_EQ(rotatetest::rotate(folder.path("in.pdf"), folder.path("out.pdf"), {"/r90"}), STATUS_COMPLETED);
    EXPECT_EQ(rotations(folder.path("out.pdf")), std::vector<int>({180, 180}));
    EXPECT_NE(qpdfCheck(folder.path("out.pdf")).find("status 0"), std::string::npos);
  }
}

// An object stream listed a few bytes after its header: the stream is found
// near its offset, its pages turn and the file's own cross-reference serves
// (its /Info stays, which a rebuilt table would not name).
TEST(ModernRotation, ObjectStreamListedAFewBytesOffIsFoundNearItsOffset) {
  if (!haveTools()) GTEST_SKIP() << "qpdf and pdfinfo are needed";
  std::vector<Object> objects = fixture::pageDocument(2, "", true, true);
  objects.push_back({9, "<< /Title (kept) >>   "});
  Layout withInfo;
  withInfo.infoNumber = 9;
  fixture::Built built = fixture::build(objects, withInfo);
  std::string source = built.bytes;
  // three blanks move from before the stream's header to after it
  const std::string header = std::to_string(built.objectStreams[0]) + " 0 obj\n";
  const size_t at = source.find("   \nendobj\n" + header);
  ASSERT_NE(at, std::string::npos);
  source.erase(at, 3);
  source.insert(at + 8 + header.size(), "   ");
  RotateFolder folder;
  folder.write("in.pdf", source);
  ASSERT_EQ(rotatetest::rotate(folder.path("in.pdf"), folder.path("out.pdf"), {"/r90"}), STATUS_COMPLETED);
  EXPECT_EQ(rotations(folder.path("out.pdf")), std::vector<int>({90, 90}));
  EXPECT_NE(qpdfCheck(folder.path("out.pdf")).find("status 0"), std::string::npos);
  EXPECT_NE(folder.read("out.pdf").find("/Info 9 0 R"), std::string::npos);
}

TEST(ModernRotation, TheRebuildTakesTheLastCopyInFileOrder) {
  if (!haveTools()) GTEST_SKIP() << "qpdf and pdfinfo are needed";
  const std::string turned = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 180 >>";
  auto damaged = [](const std::string& file) { return file.substr(0, file.rfind("startxref")) + "startxref\n5\n%%EOF\n"; };
  // a plain page 3 and, later, its new copy inside an object stream
  fixture::Built plainFirst = fixture::buildClassic(fixture::pageDocument(2));
  std::string memberLast = fixture::buildUpdate({{3, turned, true}}, XrefForm::Stream, plainFirst).bytes;
  // page 3 inside an object stream and, later, a plain new copy
  fixture::Built packedFirst = fixture::build(fixture::pageDocument(2, "", true, true), Layout{});
  std::string plainLast = fixture::buildUpdate({{3, turned}}, XrefForm::Classic, packedFirst).bytes;
  for (const std::string& source : {damaged(memberLast), damaged(plainLast)}) {
    RotateFolder folder;
    folder.write("in.pdf", source);
    ASSERT_EQ(rotatetest::rotate(folder.path("in.pdf"), folder.path("out.pdf"), {"/r90"}), STATUS_COMPLETED);
    EXPECT_EQ(rotations(folder.path("out.pdf")), std::vector<int>({270, 90}));
    EXPECT_NE(qpdfCheck(folder.path("out.pdf")).find("status 0"), std::string::npos);
  }
}

TEST(ModernRotation, RefusalsLeaveNoOutput) {
  std::vector<Object> objects = fixture::pageDocument(1, "", true, true);
  Layout encrypted;
  encrypted.extraTrailer = " /Encrypt << /Filter /Standard >>";
  std::string bombData = fixture::deflateText("1 0 " + std::string(70u << 20, ' '));
  std::string bombFile = "%PDF-1.5\n5 0 obj\n<< /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode /Length " +
                         std::to_string(bombData.size()) + " >>\nstream\n" + bombData + "\nendstream\nendobj\n";
  // the catalog lives in a stream that inflates to 70 MiB
  std::map<int, std::string> entries = {{0, fixture::entry7(0, 0, 65535)},
                                        {1, fixture::entry7(2, 5, 0)},
                                        {5, fixture::entry7(1, 9, 0)},
                                        {6, fixture::entry7(1, int64_t(bombFile.size()), 0)}};
  std::string xrefAt = std::to_string(bombFile.size());
  bombFile += fixture::xrefStreamObject(6, entries, 7, true, " /Root 1 0 R") + "startxref\n" + xrefAt + "\n%%EOF\n";
  std::string good = fixture::build(objects, Layout{}).bytes;
  // the object stream's data damaged in its middle
  std::string corrupt = good;
  size_t data = corrupt.find("stream\n", corrupt.find("/ObjStm")) + 7;
  for (size_t i = data + 4; i < data + 24; ++i) corrupt[i] = char(corrupt[i] ^ 0x33);
  struct Case {
    const char* name;
    std::string source;
    int status;
  } cases[] = {
      {"EncryptInTheStreamDictionary", fixture::build(objects, encrypted).bytes, STATUS_ENCRYPTED},
      {"CorruptObjectStream", corrupt, STATUS_ERROR},
      {"BombHoldingTheCatalog", bombFile, STATUS_ERROR},
  };
  for (const Case& c : cases) {
    RotateFolder folder;
    folder.write("in.pdf", c.source);
    EXPECT_EQ(rotatetest::rotate(folder.path("in.pdf"), folder.path("out.pdf"), {"/r90"}), c.status) << c.name;
    EXPECT_EQ(folder.names(), std::vector<std::string>({"in.pdf"})) << c.name;
  }
}

TEST(ModernRotation, EveryFailedAllocationEndsWithErrorOrARotatedFile) {
  std::vector<Object> objects = fixture::pageDocument(3, " /Rotate 90", true, true);
  objects.push_back({9, "<< /Title (t) >>", true});
  Layout layout;
  layout.infoNumber = 9;
  const std::string source = fixture::build(objects, layout).bytes;
  RotateFolder folder;
  folder.write("in.pdf", source);
  platform::failAllocationAfter(0);
  ASSERT_EQ(rotatetest::rotate(folder.path("in.pdf"), folder.path("out.pdf"), {"/p2", "/r90"}), STATUS_COMPLETED);
  const long allocations = platform::allocationCalls();
  for (long n = 1; n <= allocations; ++n) {
    std::filesystem::remove(folder.path("out.pdf"));
    platform::failAllocationAfter(n);
    int status = rotatetest::rotate(folder.path("in.pdf"), folder.path("out.pdf"), {"/p2", "/r90"});
    platform::failAllocationAfter(0);
    ASSERT_TRUE(status == STATUS_COMPLETED || status == STATUS_ERROR) << n << ": " << status;
    if (status == STATUS_COMPLETED && haveTools()) {
      EXPECT_EQ(rotations(folder.path("out.pdf")), std::vector<int>({90, 180, 90})) << n;
    }
    if (status == STATUS_ERROR) {
      EXPECT_FALSE(folder.exists("out.pdf")) << n;
    }
    EXPECT_EQ(folder.read("in.pdf"), source) << n;
    EXPECT_EQ(folder.names().size(), status == STATUS_COMPLETED ? 2u : 1u) << n;
  }
}

}  // namespace
