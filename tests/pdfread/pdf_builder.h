// Builds small PDF files for the reader's tests: numbered object bodies,
// a classic cross-reference table with the right offsets and a trailer.
#ifndef ORVANE_TESTS_PDFREAD_PDF_BUILDER_H
#define ORVANE_TESTS_PDFREAD_PDF_BUILDER_H

#include <cstdio>
#include <map>
#include <string>

inline std::string buildPdf(const std::map<int, std::string>& objects, const std::string& trailerExtra = "/Root 1 0 R") {
  std::string out = "%PDF-1.4\n";
  std::map<int, size_t> offsets;
  int highest = 0;
  for (const auto& o : objects) {
    offsets[o.first] = out.size();
    out += std::to_string(o.first) + " 0 obj\n" + o.second + "\nendobj\n";
    if (o.first > highest) highest = o.first;
  }
  size_t xref = out.size();
  out += "xref\n0 " + std::to_string(highest + 1) + "\n0000000000 65535 f \n";
  for (int n = 1; n <= highest; ++n) {
    char line[32];
    auto it = offsets.find(n);
    if (it == offsets.end())
      std::snprintf(line, sizeof line, "%010d 00000 f \n", 0);
    else
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", it->second);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(highest + 1) + " " + trailerExtra + " >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

#endif
