// The document's identity and history in the output: the trailer's /ID,
// the information dictionary that the newest trailer names, in classic
// files and in files whose cross-reference is a stream.
#include <gtest/gtest.h>

#include <regex>

#include "shared/protocol.h"
#include "tests/modern/modern_fixtures.h"
#include "tests/rotate/rotate_fixtures.h"

using namespace rotatetest;

namespace {

const std::string PAGE = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";

// Object 4 is an array that no other object refers to; it is there for the case whose trailer says
// /ID 4 0 R.
std::vector<Obj> document() { return {catalog(), pageTree("3 0 R", 1), {3, PAGE}, {4, "[<AA> <BB>]"}}; }

// The value of /ID in the output's trailer, "" without one.
std::string idOf(const std::string& output) {
  std::smatch m;
  // The last "trailer" is the newest one. The output must have that keyword: without it rfind
  // gives npos and substr throws, so this helper suits classic files only. The tail is a named
  // string because the match results point into it.
  std::string tail = output.substr(output.rfind("trailer"));
  // The match ends at the first closing bracket, so an identifier string that holds one would be
  // cut there.
  return std::regex_search(tail, m, std::regex("/ID (\\[[^\\]]*\\])")) ? m[1].str() : "";
}

std::string rotated(const std::string& source, const char* epoch = "0") {
  RotateFolder folder;
  // Must follow the folder's construction, which sets the variable to 0 itself.
  setenv("SOURCE_DATE_EPOCH", epoch, 1);
  folder.write("in.pdf", source);
  EXPECT_EQ(STATUS_COMPLETED, rotate(folder.path("in.pdf"), folder.path("out.pdf"), {"/r90"}));
  // Some sources carry a malformed /ID on purpose, so the output is held to qpdf's check only when
  // the source passes it too.
  if (haveQpdf() && qpdfAccepts(folder.path("in.pdf"))) {
    EXPECT_TRUE(qpdfAccepts(folder.path("out.pdf")));
  }
  return folder.read("out.pdf");
}

// The first string must come out byte for byte, escapes included, and a reference must be
// resolved: /ID 4 0 R yields <AA> from object 4. A value that is not an array, or an array of
// numbers, gives an output without /ID.
TEST(DocumentId, FirstStringKeptAsItStandsSecondOneNew) {
  struct Case {
    std::string trailerId;  // the source trailer's /ID entry
    std::string first;      // the output's first string; "" for no /ID at all
  } cases[] = {
      {"/ID [<0123ABCDEF> <0123ABCDEF>]", "<0123ABCDEF>"},
      {"/ID[(a \\) b)(x)]", "(a \\) b)"},
      {"/ID 4 0 R", "<AA>"},
      {"", ""},
      {"/ID (not an array)", ""},
      {"/ID [1 2]", ""},
  };
  for (const Case& c : cases) {
    SourceOptions options;
    options.trailerEntries = "/Root 1 0 R " + c.trailerId;
    std::string id = idOf(rotated(sourcePdf(document(), options)));
    if (c.first.empty()) {
      EXPECT_EQ("", id) << c.trailerId;
      continue;
    }
    std::smatch m;
    // The new second string is 16 bytes written as 32 uppercase hex digits. What stands before it
    // is captured whole, so [<AA> <...>] gives <AA>.
    ASSERT_TRUE(std::regex_match(id, m, std::regex("\\[(.*) <([0-9A-F]{32})>\\]"))) << c.trailerId << " -> " << id;
    EXPECT_EQ(c.first, m[1].str()) << c.trailerId;
  }
}

// Equal times must give equal files, compared whole, and one second more must change the
// identifier while its first string stays.
TEST(DocumentId, SecondStringFollowsTheTimeOnly) {
  SourceOptions options;
  options.trailerEntries = "/Root 1 0 R /ID [<0123> <0123>]";
  std::string source = sourcePdf(document(), options);
  std::string once = rotated(source, "1700000000");
  EXPECT_EQ(once, rotated(source, "1700000000"));
  std::string later = idOf(rotated(source, "1700000001"));
  EXPECT_NE(idOf(once), later);
  EXPECT_EQ(0u, later.find("[<0123> <"));
}

// An update appended to source, replacing objects and ending with trailerEntries.
std::string withUpdate(std::string source, const std::vector<Obj>& objects, const std::vector<int>& freed,
                       const std::string& trailerEntries) {
  // The 10 is the length of "startxref\n", and atoll stops at the line end after the number. The
  // last startxref is the newest section, so updates can be stacked.
  long long prevOffset = std::atoll(source.c_str() + source.rfind("startxref\n") + 10);
  std::string table;
  for (const Obj& o : objects) {
    // Each object gets a subsection of its own, such as "5 1", and its offset is the length of the
    // file before the object is appended. The entry says generation 0, so the objects passed in
    // must have that generation too.
    table += std::to_string(o.number) + " 1\n" + entry(static_cast<long long>(source.size()), 0, 'n', "\r\n");
    source += objectText(o) + "\n";
  }
  // A freed number gets generation 1, the one a later reuse would take: for 4 the lines are "4 1"
  // and "0000000000 00001 f".
  for (int number : freed) table += std::to_string(number) + " 1\n" + entry(0, 1, 'f', "\r\n");
  long long xref = static_cast<long long>(source.size());
  // The fixed /Size 6 covers numbers 0 to 5, so callers may not add an object above 5.
  source += "xref\n" + table + "trailer\n<< /Size 6 " + trailerEntries + " /Prev " + std::to_string(prevOffset) +
            " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return source;
}

// The older trailer always names object 4 and an /ID, and the update changes one thing about them.
// What the newest trailer leaves out must not be fetched through /Prev, and a reference to a freed
// object counts as no /Info, though the /ID beside it is kept.
TEST(InfoDictionary, OnlyTheNewestTrailerNamesIt) {
  SourceOptions options;
  options.trailerEntries = "/Root 1 0 R /Info 4 0 R /ID [<01> <01>]";
  std::vector<Obj> objects = {catalog(), pageTree("3 0 R", 1), {3, PAGE}, {4, "<< /Title (old) >>"}};
  std::string source = sourcePdf(objects, options);
  struct Case {
    const char* name;
    // The whole file, source and appended update together.
    std::string updated;
    const char* info;  // the output trailer's /Info, "" for none
    const char* id;    // its first /ID string, "" for none
  } cases[] = {
      {"NewestTrailerDroppedInfoAndId", withUpdate(source, {{5, "(added)"}}, {}, "/Root 1 0 R"), "", ""},
      {"UpdateFreedTheInfoObject", withUpdate(source, {}, {4}, "/Root 1 0 R /Info 4 0 R /ID [<01> <02>]"), "",
       "<01>"},
      {"UpdateNamesAnotherInfo",
       withUpdate(source, {{5, "<< /Title (new) >>"}}, {}, "/Root 1 0 R /Info 5 0 R /ID [<01> <03>]"), "5 0", "<01>"},
  };
  for (const Case& c : cases) {
    std::string output = rotated(c.updated);
    std::string tail = output.substr(output.rfind("trailer"));
    std::string info = std::string("/Info ") + c.info + " R";
    if (*c.info) {
      EXPECT_NE(std::string::npos, tail.find(info)) << c.name << tail;
    } else {
      EXPECT_EQ(std::string::npos, tail.find("/Info")) << c.name << tail;
    }
    // With an expected string the identifier must begin with it, at position 0. Without one not
    // even a bracket may be found, and the next check demands an empty result.
    EXPECT_EQ(*c.id ? 0u : std::string::npos, idOf(output).find(std::string("[") + c.id)) << c.name << tail;
    if (*c.id == 0) {
      EXPECT_EQ("", idOf(output)) << c.name;
    }
  }
}

// The trailer dictionary as qpdf reads it.
std::string qpdfTrailer(const std::string& path) {
  // Error output is merged in, so a failed assertion that prints this text also shows qpdf's
  // messages.
  std::string text;
  FILE* pipe = popen(("qpdf --show-object=trailer '" + path + "' 2>&1").c_str(), "r");
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  pclose(pipe);
  return text;
}

// Here /Info names an object that other parts of the file need. Writing the new information
// dictionary under that number would destroy page content or the pages themselves, so the tool
// must keep the object and use a fresh number.
TEST(DocumentIdentity, CrossReferenceStreamOutputCarriesIdAndFreshInfo) {
  if (!haveQpdf()) GTEST_SKIP() << "qpdf is needed";
  // /Info names a page's content stream, or the object stream that holds the pages
  struct Case {
    const char* name;
    int info;
    std::string kept;  // bytes of the named object that the output must hold
  } cases[] = {
      {"ContentStream", 5, "5 0 obj\n<< /Length 13 >>\nstream\n0 0 m 9 9 l S\nendstream"},
      {"ObjectStream", 6, "6 0 obj\n<< /Type /ObjStm /N 2"},
  };
  for (const Case& c : cases) {
    std::vector<fixture::Object> objects = fixture::pageDocument(2, "", true);
    // The page is given object 5 as its contents, which makes that stream one that the document
    // really uses.
    objects[2].body = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R >>";
    objects.push_back({5, "<< /Length 13 >>\nstream\n0 0 m 9 9 l S\nendstream"});
    fixture::Layout layout;
    layout.infoNumber = c.info;
    layout.extraTrailer = " /ID [<C0FFEE> <C0FFEE>]";
    fixture::Built built = fixture::build(objects, layout);
    RotateFolder folder;
    folder.write("in.pdf", built.bytes);
    ASSERT_EQ(STATUS_COMPLETED, rotate(folder.path("in.pdf"), folder.path("out.pdf"), {"/r90"})) << c.name;
    EXPECT_TRUE(qpdfAccepts(folder.path("out.pdf"))) << c.name;
    std::string trailer = qpdfTrailer(folder.path("out.pdf"));
    // The dictionary takes the first number after the source's highest, and /Size shows one more
    // number in use after it. With a highest of 7 that means /Info 8 0 R and /Size 10.
    const int fresh = built.highest + 1;
    EXPECT_NE(std::string::npos, trailer.find("/Info " + std::to_string(fresh) + " 0 R")) << c.name << trailer;
    EXPECT_NE(std::string::npos, trailer.find("/Size " + std::to_string(fresh + 2))) << c.name << trailer;
    // qpdf prints hex strings in lowercase, hence c0ffee here for the C0FFEE of the source.
    EXPECT_TRUE(std::regex_search(trailer, std::regex("/ID \\[ <c0ffee> <[0-9a-f]{32}> \\]"))) << c.name << trailer;
    std::string output = folder.read("out.pdf");
    EXPECT_NE(std::string::npos, output.find(c.kept)) << c.name;
    // The date is that of SOURCE_DATE_EPOCH=0, which the folder sets, and it is written because
    // the named stream supplies no /CreationDate to keep.
    EXPECT_NE(std::string::npos, output.find(std::to_string(fresh) + " 0 obj\n<<\n/CreationDate (D:19700101000000)"))
        << c.name;
  }
}

}  // namespace
