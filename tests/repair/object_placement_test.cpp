// Objects that the table lists in the wrong place are found and copied
// all the same; only an object that the file does not hold is left free.
#include <gtest/gtest.h>

#include <map>

#include "shared/protocol.h"
#include "tests/rotate/rotate_fixtures.h"

using namespace rotatetest;

namespace {

struct Placed {
  long long offset;
  int generation;
  char type;
};

// The entries of the output's one table, by object number.
std::map<int, Placed> outputTable(const std::string& pdf) {
  std::map<int, Placed> table;
  size_t at = pdf.rfind("xref\n0 ");
  if (at == std::string::npos) return table;
  int count = std::stoi(pdf.substr(at + 7));
  size_t line = pdf.find('\n', at + 7) + 1;
  for (int k = 0; k < count; ++k, line += 20)
    table[k] = Placed{std::stoll(pdf.substr(line, 10)), std::stoi(pdf.substr(line + 11, 5)), pdf[line + 17]};
  return table;
}

// Each number in use stands at its entry's offset with the entry's generation.
void expectTableAgreesWithObjects(const std::string& pdf, const std::string& name) {
  for (const auto& [number, placed] : outputTable(pdf)) {
    if (placed.type != 'n') continue;
    std::string header = std::to_string(number) + " " + std::to_string(placed.generation) + " obj";
    EXPECT_EQ(header, pdf.substr(static_cast<size_t>(placed.offset), header.size())) << name;
  }
}

// The output of /r90 on source, its table checked against its objects and
// the whole file by qpdf; the source must stay as it was.
std::string rotated90(const std::string& source, const std::string& name) {
  RotateFolder folder;
  folder.write("in.pdf", source);
  EXPECT_EQ(STATUS_COMPLETED, rotate("in.pdf", "out.pdf", {"/r90"})) << name;
  EXPECT_EQ(source, folder.read("in.pdf")) << name;
  EXPECT_EQ((std::vector<std::string>{"in.pdf", "out.pdf"}), folder.names()) << name;
  const std::string out = folder.read("out.pdf");
  expectTableAgreesWithObjects(out, name);
  if (haveQpdf()) {
    EXPECT_TRUE(qpdfAccepts(folder.path("out.pdf"))) << name;
  }
  return out;
}

// Catalog 1, pages 2, page 3 drawn by content stream 4, information
// dictionary 5, and 6, a stream long enough to put more than the near
// search's reach between object 1 and the others, whose data begins with
// the text of a header.
std::vector<Obj> drawnPage() {
  return {catalog(),
          {6, "<< /Length 9000 >>\nstream\n14 0 obj " + std::string(8991, 'x') + "\nendstream"},
          pageTree("3 0 R", 1),
          {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>"},
          {4, "<< /Length 24 >>\nstream\n0 0 m 100 100 l S endobj\nendstream"},
          {5, "<< /Title (kept) >>"}};
}

const char CONTENT[] = "0 0 m 100 100 l S endobj";

std::string withInfo(const std::vector<Obj>& objects, const std::string& root = "1 0") {
  SourceOptions options;
  options.trailerEntries = "/Root " + root + " R /Info 5 0 R";
  return sourcePdf(objects, options);
}

// The source with the entry of number replaced.
std::string withEntry(std::string source, int number, long long offset, int generation = 0, char type = 'n') {
  size_t xref = source.rfind("xref\n0 ");
  size_t line = source.find('\n', xref + 7) + 1 + 20 * static_cast<size_t>(number);
  source.replace(line, 20, entry(offset, generation, type, "\r\n"));
  return source;
}

// Where the line that starts with header begins.
long long offsetOf(const std::string& source, const std::string& header) {
  return static_cast<long long>(source.find("\n" + header)) + 1;
}

TEST(ObjectPlacement, MisplacedEntriesFindTheirObjects) {
  // object 7 stands in the file but the table frees it: only a rebuilt table lists it
  std::vector<Obj> objects = drawnPage();
  objects.push_back({7, "(unlisted)"});
  const std::string source = withEntry(withInfo(objects), 7, 0, 65535, 'f');
  const long long four = offsetOf(source, "4 0 obj");
  struct Case {
    const char* name;
    std::string source;
    bool tableKept;  // the source's own table served; else it was rebuilt
  } cases[] = {
      {"a few bytes early", withEntry(source, 4, four - 3), true},
      {"a few bytes late, inside the object", withEntry(source, 4, four + 6), true},
      {"on the next object's header", withEntry(source, 4, offsetOf(source, "5 0 obj")), true},
      {"on a far object's header", withEntry(source, 4, offsetOf(source, "1 0 obj")), false},
      {"on the digits of a longer number", withEntry(source, 4, static_cast<long long>(source.find("14 0 obj")) + 1), false},
      {"beyond the end of the file", withEntry(source, 4, static_cast<long long>(source.size()) + 50000), false},
  };
  for (const Case& c : cases) {
    const std::string out = rotated90(c.source, c.name);
    std::map<int, Placed> table = outputTable(out);
    ASSERT_EQ(8u, table.size()) << c.name;
    for (int k = 1; k <= 6; ++k) EXPECT_EQ('n', table[k].type) << c.name << " object " << k;
    EXPECT_NE(std::string::npos, out.find(CONTENT)) << c.name;
    EXPECT_EQ(c.tableKept ? 'f' : 'n', table[7].type) << c.name;
    EXPECT_NE(std::string::npos, out.find("/Info 5 0 R")) << c.name;
  }
}

// A listed number that the file holds nowhere: free in the output, and the
// readable table is kept rather than rebuilt.
TEST(ObjectPlacement, ObjectTheFileDoesNotHoldBecomesFree) {
  std::vector<Obj> objects = drawnPage();
  objects.push_back({7, "(seven)"});
  std::string source = withInfo(objects);
  // 7's header is gone: only its body and "endobj" remain
  source.replace(static_cast<size_t>(offsetOf(source, "7 0 obj")), 7, "       ");
  source = withEntry(source, 7, offsetOf(source, "(seven)"));
  const std::string out = rotated90(source, "free");
  std::map<int, Placed> table = outputTable(out);
  ASSERT_EQ(8u, table.size());
  EXPECT_EQ('f', table[7].type);
  for (int k = 1; k <= 6; ++k) EXPECT_EQ('n', table[k].type) << k;
  EXPECT_NE(std::string::npos, out.find("/Info 5 0 R"));
}

// "4 0 obj" listed as generation 1: the output's table says 0, like the
// header; the trailer's references follow their objects' generations.
TEST(ObjectPlacement, GenerationComesFromTheHeader) {
  const std::string plain = withInfo(drawnPage());
  struct Case {
    const char* name;
    std::string source;
  } cases[] = {
      {"content stream", withEntry(plain, 4, offsetOf(plain, "4 0 obj"), 1)},
      {"catalog named 1 1 R", withEntry(withInfo(drawnPage(), "1 1"), 1, offsetOf(plain, "1 0 obj"), 1)},
      {"information dictionary", withEntry(plain, 5, offsetOf(plain, "5 0 obj"), 3)},
  };
  for (const Case& c : cases) {
    const std::string out = rotated90(c.source, c.name);
    std::map<int, Placed> table = outputTable(out);
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(0, table[k].generation) << c.name << " object " << k;
    EXPECT_NE(std::string::npos, out.find("/Info 5 0 R\n/Root 1 0 R\n")) << c.name;
  }
}

}  // namespace
