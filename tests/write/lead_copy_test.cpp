// The first bytes of a large output copied ahead from the source: the
// writer's own pieces are checked against them, and the file comes out as if
// the writer had written it alone, wherever the first difference falls and
// whether the copy or the writer gets there first.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "shared/protocol.h"
#include "tests/modern/modern_fixtures.h"
#include "tests/rotate/rotate_fixtures.h"
#include "tool/write/lead_copy.h"
#include "tool/write/output_stream.h"

using namespace rotatetest;

namespace {

constexpr size_t MB = size_t(1) << 20;
constexpr size_t SOURCE = 12 * MB;
constexpr int64_t PLANNED = 9 * MB;

// One piece the writer is given: source bytes [from, from + length), its own
// bytes, or a room it fills afterwards.
struct Piece {
  enum Kind { SOURCE_BYTES, OWN, ROOM } kind;
  size_t from;
  size_t length;
  std::string own;
};

Piece fromSource(size_t from, size_t length) { return {Piece::SOURCE_BYTES, from, length, ""}; }
Piece own(const std::string& bytes) { return {Piece::OWN, 0, bytes.size(), bytes}; }
Piece room(const std::string& bytes) { return {Piece::ROOM, 0, bytes.size(), bytes}; }

const std::string& sourceBytes() {
  static const std::string bytes = [] {
    std::string text(SOURCE, '\0');
    std::mt19937 random(24);
    for (char& c : text) c = static_cast<char>(random());
    return text;
  }();
  return bytes;
}

// The first offset where two long texts differ (their shorter length when one begins the other).
size_t firstDifference(const std::string& a, const std::string& b) {
  size_t k = 0;
  while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
  return k;
}

TEST(LeadCopy, OutputAsWrittenAloneWhereverItDiffers) {
  const std::string& source = sourceBytes();
  const uint8_t* image = reinterpret_cast<const uint8_t*>(source.data());
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
  } cases[] = {
      {"HeldWholeThenWrittenOn", {fromSource(0, 5 * MB), fromSource(5 * MB, 5 * MB), own("tail")}},
      {"OwnBytesEqualToTheSourceCountAsHeld",
       {fromSource(0, MB), own(source.substr(MB, 1000)), fromSource(MB + 1000, 9 * MB), own("tail")}},
      {"FirstDifferenceEarly", {fromSource(0, 3 * MB), own("not the source"), fromSource(3 * MB, 6 * MB)}},
      {"SourceSkippedAhead", {fromSource(0, 2 * MB), fromSource(4 * MB, 7 * MB), own("tail")}},
      {"RoomInsideTheCopy", {fromSource(0, MB), room("ROOMROOM"), fromSource(MB, 2 * MB)}},
      {"EndsInsideTheCopy", {fromSource(0, 4 * MB)}},
      {"DiffersRightAtItsEnd", {fromSource(0, size_t(PLANNED)), own("x"), fromSource(11 * MB, MB)}},
      {"DiffersAtTheFirstByte", {own("%PDF"), fromSource(4, 10 * MB)}},
      // more than a batch holds: written at once, after the copy's part
      {"LongOwnPieceFirstAfterTheCopy", {fromSource(0, 2 * MB), own(std::string(300 * 1024, 'z')), own("tail")}},
  };
  for (const Case& c : cases) {
    for (bool copyFirst : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (copyFirst ? ", copy done first" : ", writer first"));
      RotateFolder folder;
      const std::string path = folder.path("out.pdf");
      std::string expected;
      for (const Piece& piece : c.pieces)
        expected += piece.kind == Piece::SOURCE_BYTES ? source.substr(piece.from, piece.length) : piece.own;

      std::vector<char> temp(path.size() + 64);
      platform::File file;
      ASSERT_TRUE(platform::createTemporaryBeside(path.c_str(), temp.data(), temp.size(), &file));
      LeadCopy lead;
      ASSERT_TRUE(startLeadCopy(&lead, file, image, PLANNED));
      while (copyFirst && lead.copied.load() < PLANNED) std::this_thread::yield();
      OutputStream out;
      ASSERT_TRUE(out.prepare(int64_t(SOURCE)));
      out.file = lead.file;
      lead.file = platform::File();
      ASSERT_TRUE(out.tempPath.allocate(temp.size()));
      std::memcpy(out.tempPath.data(), temp.data(), temp.size());
      out.tempExists = temp[0] != 0;
      out.followLead(&lead);
      for (const Piece& piece : c.pieces) {
        if (piece.kind == Piece::SOURCE_BYTES) out.writeSource(image + piece.from, piece.length);
        if (piece.kind == Piece::OWN) out.write(piece.own.data(), piece.length);
        if (piece.kind == Piece::ROOM) std::memcpy(out.room(piece.length), piece.own.data(), piece.length);
      }
      out.flush();
      ASSERT_FALSE(out.failed);
      EXPECT_EQ(int64_t(expected.size()), out.position);
      // as the writer does: what lies past the output's end goes
      ASSERT_TRUE(platform::releaseUnusedSpace(out.file, out.position));
      char* tempPath = reinterpret_cast<char*>(out.tempPath.data());
      ASSERT_TRUE(platform::commitTemporary(&out.file, tempPath, path.c_str(), false));
      out.tempExists = tempPath[0] != 0;
      const std::string written = folder.read("out.pdf");
      EXPECT_EQ(expected.size(), written.size());
      EXPECT_EQ(expected.size(), firstDifference(expected, written));
    }
  }
}

// A modern file of 18 MiB whose plain prefix holds page 5 between two long
// content streams, plain (the copy ahead meets a turned page midway) or in the
// object stream with the other pages (the copy holds the whole prefix).
std::string largeModernFile(bool plainPage) {
  const std::string data(9 * MB, 'q');
  const std::string padding = "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  const std::vector<fixture::Object> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>", true},
      {2, "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >>", true},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>", true},
      {4, padding},
      {5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>", !plainPage},
      {6, padding},
      {7, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R >>", true},
  };
  return fixture::build(objects, fixture::Layout()).bytes;
}

TEST(LeadCopy, LargeModernFileTurnedAsReadersSeeIt) {
  if (!haveTools()) GTEST_SKIP() << "qpdf and pdfinfo are needed";
  for (bool plainPage : {true, false}) {
    SCOPED_TRACE(plainPage ? "plain page 5" : "page 5 compressed");
    const std::string source = largeModernFile(plainPage);
    RotateFolder folder;
    folder.write("in.pdf", source);
    ASSERT_EQ(STATUS_COMPLETED, rotate("in.pdf", "out.pdf", {"/r90"}));
    const std::string output = folder.read("out.pdf");
    // the source's bytes up to the first object the output writes otherwise, at its line's start
    const size_t key = source.find(plainPage ? "5 0 obj\n<< /Type /Page" : " 0 obj\n<< /Type /ObjStm");
    ASSERT_NE(std::string::npos, key);
    const size_t changed = source.rfind('\n', key) + 1;
    EXPECT_GE(firstDifference(source, output), changed);
    const std::string turned = "5 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90\n>>";
    if (plainPage) {
      EXPECT_EQ(turned, output.substr(changed, turned.size()));
    }
    EXPECT_EQ(0u, output.compare(output.size() - 6, 6, "%%EOF\n"));
    EXPECT_NE(std::string::npos, qpdfCheck(folder.path("out.pdf")).find("status 0"));
    EXPECT_EQ((std::vector<int>{90, 90, 90}), rotations(folder.path("out.pdf")));
  }
}

// Page 5's offset holds the header of another number: the walk finds the
// kid broken and the table is rebuilt while the copy ahead runs, which is
// called off first; the rebuilt file's output is written without it.
TEST(LeadCopy, BrokenKidRebuiltWhileTheCopyRuns) {
  if (!haveTools()) GTEST_SKIP() << "qpdf and pdfinfo are needed";
  std::string source = largeModernFile(true);
  const size_t header = source.find("\n5 0 obj\n") + 1;
  source[header] = '9';
  RotateFolder folder;
  folder.write("in.pdf", source);
  ASSERT_EQ(STATUS_COMPLETED, rotate("in.pdf", "out.pdf", {"/r90"}));
  EXPECT_EQ((std::vector<std::string>{"in.pdf", "out.pdf"}), folder.names());
  const std::string output = folder.read("out.pdf");
  EXPECT_GE(firstDifference(source, output), header);
  EXPECT_EQ(0u, output.compare(output.size() - 6, 6, "%%EOF\n"));
  const std::vector<int> turned = rotations(folder.path("out.pdf"));
  ASSERT_EQ(3u, turned.size());
  EXPECT_EQ(90, turned[0]);
}

}  // namespace
