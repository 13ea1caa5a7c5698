// Small classic PDF files assembled for the rotation tests, the output that
// the tool must make of them, and a scratch folder to run rotateFile in.
#ifndef ORVANE_TESTS_ROTATE_FIXTURES_H
#define ORVANE_TESTS_ROTATE_FIXTURES_H

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "tool/link/frontend_link.h"
#include "tool/link/run_flags.h"
#include "tool/rotate/rotate_file.h"

namespace rotatetest {

struct Obj {
  int number;
  std::string body;  // between "n g obj\n" and "\nendobj"
  int generation = 0;
};

inline std::string objectText(const Obj& o) {
  return std::to_string(o.number) + " " + std::to_string(o.generation) + " obj\n" + o.body + "\nendobj";
}

inline std::string entry(long long offset, int generation, char type, const char* lineEnd) {
  char line[32];
  std::snprintf(line, sizeof line, "%010lld %05d %c%s", offset, generation, type, lineEnd);
  return line;
}

const char HEADER[] = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";

// A source file as a writer of the PDF standard makes it: objects, one
// classic cross-reference section 0..highest, a trailer with extraTrailer.
struct SourceOptions {
  std::string header = HEADER;
  std::string trailerEntries = "/Root 1 0 R";
  long long startxrefDelta = 0;  // a wrong "startxref" when not 0
};

inline std::string sourcePdf(const std::vector<Obj>& objects, const SourceOptions& options = SourceOptions()) {
  std::string out = options.header;
  int highest = 0;
  for (const Obj& o : objects) highest = std::max(highest, o.number);
  std::vector<long long> offsets(highest + 1, -1);
  std::vector<int> generations(highest + 1, 0);
  for (const Obj& o : objects) {
    offsets[o.number] = static_cast<long long>(out.size());
    generations[o.number] = o.generation;
    out += objectText(o) + "\n";
  }
  long long xref = static_cast<long long>(out.size());
  out += "xref\n0 " + std::to_string(highest + 1) + "\n" + entry(0, 65535, 'f', "\r\n");
  for (int i = 1; i <= highest; ++i)
    out += offsets[i] < 0 ? entry(0, 65535, 'f', "\r\n") : entry(offsets[i], generations[i], 'n', "\r\n");
  out += "trailer\n<< /Size " + std::to_string(highest + 1) + " " + options.trailerEntries + " >>\nstartxref\n" +
         std::to_string(xref + options.startxrefDelta) + "\n%%EOF\n";
  return out;
}

// What the tool writes: the header, each object once followed by LF, one
// table 0..highest (a number not written is free), the trailer.
struct ExpectedTrailer {
  int size;
  std::string info;  // "12 0" or empty
  std::string root = "1 0";
};

inline std::string outputPdf(const std::string& header, const std::vector<std::pair<int, std::string>>& objects,
                             const ExpectedTrailer& trailer, const std::vector<int>& generations = {}) {
  std::string out = header;
  std::vector<long long> offsets(trailer.size, 0);
  for (const auto& o : objects) {
    offsets[o.first] = static_cast<long long>(out.size());
    out += o.second + "\n";
  }
  long long xref = static_cast<long long>(out.size());
  out += "xref\n0 " + std::to_string(trailer.size) + "\n0000000000 65535 f \n";
  for (int i = 1; i < trailer.size; ++i) {
    int generation = i < static_cast<int>(generations.size()) ? generations[i] : 0;
    out += entry(offsets[i], generation, offsets[i] ? 'n' : 'f', " \n");
  }
  out += "trailer\n<<\n/Size " + std::to_string(trailer.size) + "\n";
  if (!trailer.info.empty()) out += "/Info " + trailer.info + " R\n";
  out += "/Root " + trailer.root + " R\n>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// The information dictionary the tool writes at SOURCE_DATE_EPOCH=0, with
// the kept entries (each with its line feed) after the new ones; a
// /CreationDate only when the source's has none.
inline std::string newInfo(int number, const std::string& kept = "", int generation = 0, bool created = true) {
  std::string producer = "\\376\\377";
  for (const char* c = "OrvaneC Ver 0.80"; *c; ++c) {
    char escape[16];
    std::snprintf(escape, sizeof escape, "\\0\\%o", static_cast<unsigned char>(*c));
    producer += escape;
  }
  return std::to_string(number) + " " + std::to_string(generation) +
         " obj\n<<\n" + (created ? "/CreationDate (D:19700101000000)\n" : "") +
         "/ModDate (D:19700101000000)\n/Producer (" + producer + ")\n" + kept + ">>\nendobj";
}

// The three objects every fixture starts with: catalog 1, page tree 2.
inline Obj catalog() { return {1, "<< /Type /Catalog /Pages 2 0 R >>"}; }
inline Obj pageTree(const std::string& kids, int count, const std::string& extra = "") {
  return {2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + extra + " >>"};
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh current folder, with the stop path prepared and console output off,
// and SOURCE_DATE_EPOCH fixed so that outputs compare whole.
class RotateFolder {
 public:
  RotateFolder() {
    char pattern[] = "/tmp/orvane-rotate-XXXXXX";
    path_ = mkdtemp(pattern);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
    displayFlag = false;
    frontEndWindow = 0;
    setenv("SOURCE_DATE_EPOCH", "0", 1);
    prepareStopPath();
  }
  ~RotateFolder() {
    platform::failAllocationAfter(0);
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(path_);
  }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path_ / name, std::ios::binary);
    out << bytes;
  }
  std::string read(const std::string& name) const { return readFile(path(name)); }
  bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }
  std::string path(const std::string& name = "") const { return (path_ / name).string(); }
  // Names in the folder, sorted: shows a temporary file left behind.
  std::vector<std::string> names() const {
    std::vector<std::string> all;
    for (const auto& e : std::filesystem::directory_iterator(path_)) all.push_back(e.path().filename().string());
    std::sort(all.begin(), all.end());
    return all;
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path old_;
};

// The tokens of a run as the driver passes them: one text of them, each
// ended by a NUL, and where each starts.
struct RunTokens {
  std::string text;
  std::vector<int32_t> offsets;
  explicit RunTokens(const std::vector<std::string>& tokens) {
    for (const std::string& t : tokens) {
      offsets.push_back(static_cast<int32_t>(text.size()));
      text += t;
      text.push_back('\0');
    }
  }
  int32_t count() const { return static_cast<int32_t>(offsets.size()); }
};

// rotateFile with the tokens of a run.
inline int rotate(const std::string& source, const std::string& output, const std::vector<std::string>& tokens) {
  const RunTokens run(tokens);
  return rotateFile(source.c_str(), output.c_str(), run.text.data(), run.offsets.data(), run.count());
}

inline bool haveQpdf() { return std::system("qpdf --version >/dev/null 2>&1") == 0; }

// qpdf --check without warnings (exit status 0).
inline bool qpdfAccepts(const std::string& path) {
  std::string command = "qpdf --check '" + path + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

inline bool haveTools() { return std::system("qpdf --version >/dev/null 2>&1 && pdfinfo -v >/dev/null 2>&1") == 0; }

// The rotation pdfinfo reports for each page.
inline std::vector<int> rotations(const std::string& path) {
  std::vector<int> out;
  FILE* pipe = popen(("pdfinfo -f 1 -l 99999 '" + path + "' 2>/dev/null").c_str(), "r");
  char line[256];
  while (pipe && fgets(line, sizeof line, pipe)) {
    int page, rot;
    if (std::sscanf(line, "Page %d rot: %d", &page, &rot) == 2) out.push_back(rot);
  }
  if (pipe) pclose(pipe);
  return out;
}

// What qpdf --check says, ending in "status <its exit status>".
inline std::string qpdfCheck(const std::string& path) {
  std::string text;
  FILE* pipe = popen(("qpdf --check '" + path + "' 2>&1; echo status $?").c_str(), "r");
  char line[512];
  while (pipe && fgets(line, sizeof line, pipe)) text += line;
  if (pipe) pclose(pipe);
  return text;
}

}  // namespace rotatetest

#endif
