// Times loading and reading generated sources that would be quadratic for a
// careless reader: a million objects, ten thousand one-entry subsections in
// descending order, and a chain of ten thousand sections.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tool/pdfread/page_tree.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/source_image.h"
#include "tool/pdfread/xref_reader.h"

namespace {

// Builds three PDF sources in memory, writes each in turn to the same temporary file and measures
// how long it takes to load it and read its cross-reference data, and for the first source also to
// walk its page tree. Each builder notes the byte offset of an xref section before writing it,
// because startxref and /Prev have to name that offset. A case that fails makes the exit code 1
// but does not keep the later ones from running.
void appendEntry(std::string& out, size_t offset, char type) {
  // An entry is 20 bytes: ten digits, a space, five digits, a space, the type, a space and the
  // newline. With the terminating null that takes 21 of the 24.
  char line[24];
  std::snprintf(line, sizeof line, "%010zu 00000 %c \n", offset, type);
  out += line;
}

// Catalog 1, root 2, 1000 intermediate nodes each holding pages: n objects in all.
std::string manyObjects(int n) {
  std::string out = "%PDF-1.4\n";
  std::string xrefBody;
  const int nodes = 1000;
  const int firstPage = 3 + nodes;
  const int pages = n - firstPage;
  // Rounded up so that the nodes have room for every page. For n = 1,000,000 there are 998,997
  // pages and 999 to a node; the last node gets the remaining 996.
  const int perNode = (pages + nodes - 1) / nodes;
  std::string offsets;
  std::string obj;
  std::vector<size_t> at(size_t(n), 0);
  for (int number = 1; number < n; ++number) {
    at[size_t(number)] = out.size();
    obj = std::to_string(number) + " 0 obj\n";
    if (number == 1) {
      obj += "<< /Type /Catalog /Pages 2 0 R >>";
    } else if (number == 2) {
      // The MediaBox stands on the root alone, so a page has its size only by inheritance through
      // two levels.
      obj += "<< /Type /Pages /Count " + std::to_string(pages) + " /MediaBox [0 0 612 792] /Kids [";
      for (int k = 0; k < nodes; ++k) obj += std::to_string(3 + k) + " 0 R ";
      obj += "] >>";
    } else if (number < firstPage) {
      int k = number - 3;
      obj += "<< /Type /Pages /Parent 2 0 R /Kids [";
      for (int p = firstPage + k * perNode; p < firstPage + (k + 1) * perNode && p < n; ++p)
        obj += std::to_string(p) + " 0 R ";
      obj += "] >>";
    } else {
      // The inverse of the /Kids ranges above: with 999 pages to a node, page 2002 gives (2002 -
      // 1003) / 999 = 1 and so parent 4, whose list starts at 2002.
      obj += "<< /Type /Page /Parent " + std::to_string(3 + (number - firstPage) / perNode) + " 0 R >>";
    }
    out += obj + "\nendobj\n";
  }
  size_t xref = out.size();
  out += "xref\n0 " + std::to_string(n) + "\n";
  appendEntry(out, 0, 'f');
  for (int number = 1; number < n; ++number) appendEntry(out, at[size_t(number)], 'n');
  out += "trailer\n<< /Size " + std::to_string(n) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// One section of count one-entry subsections, highest number first.
std::string manySubsections(int count) {
  std::string out = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  size_t xref = out.size();
  out += "xref\n";
  for (int number = count - 1; number >= 0; --number) {
    out += std::to_string(number) + " 1\n";
    // The header line is 9 bytes long, so offset 9 is where object 1 starts. Every entry in use
    // points there, whatever its number.
    appendEntry(out, number == 0 ? 0 : 9, number == 0 ? 'f' : 'n');
  }
  out += "trailer\n<< /Size " + std::to_string(count) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// count sections linked by /Prev, each listing one object.
std::string manySections(int count) {
  std::string out = "%PDF-1.4\n";
  size_t previous = 0;
  for (int i = 0; i < count; ++i) {
    size_t here = out.size();
    out += "xref\n" + std::to_string(i) + " 1\n";
    appendEntry(out, 9, i == 0 ? 'f' : 'n');
    out += "trailer\n<< /Size " + std::to_string(count) + " /Root 1 0 R";
    // The first section has no /Prev and so ends the chain. startxref names the last one, and a
    // reader has to follow count - 1 links back from it.
    if (i > 0) out += " /Prev " + std::to_string(previous);
    out += " >>\n";
    previous = here;
  }
  out += "startxref\n" + std::to_string(previous) + "\n%%EOF\n";
  return out;
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool timeCase(const char* name, const std::string& bytes, bool walk) {
  std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/orvane_read_bench.pdf";
  // Binary mode keeps each newline one byte, on which the offsets in the source depend.
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) return false;
  std::fclose(f);

  // The clock starts once the file is written and closed, so making the source is not counted.
  auto start = std::chrono::steady_clock::now();
  SourceImage image;
  XrefTable table;
  TrailerRefs refs;
  bool ok = loadSourceImage(path.c_str(), &image) && readCrossReference(image, &table, &refs);
  double readMs = msSince(start);
  std::remove(path.c_str());
  if (!ok) {
    std::printf("%-24s failed with %d\n", name, int(lastStatus));
    return false;
  }
  std::printf("%-24s %10zu bytes  %8lld listed  load+read %8.1f ms", name, bytes.size(),
              static_cast<long long>(table.listedCount), readMs);
  if (walk) {
    start = std::chrono::steady_clock::now();
    PageList pages;
    int64_t count = walkPageTree(image, refs.rootNumber, table, &pages);
    double walkMs = msSince(start);
    if (count < 0) {
      std::printf("  walk failed with %d\n", int(lastStatus));
      return false;
    }
    std::printf("  walk %8.1f ms (%zu pages)", walkMs, pages.pages.count());
  }
  std::printf("\n");
  return true;
}

}  // namespace

int main() {
  bool ok = timeCase("1,000,000 objects", manyObjects(1000000), true);
  // timeCase stands left of && so that it runs even when an earlier case has failed.
  ok = timeCase("10,000 subsections", manySubsections(10000), false) && ok;
  ok = timeCase("10,000 sections", manySections(10000), false) && ok;
  return ok ? 0 : 1;
}
