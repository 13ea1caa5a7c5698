// Small PDF files with cross-reference streams, object streams and hybrid
// trailers, made with zlib for the tests of this area.
#ifndef ORVANE_TESTS_MODERN_FIXTURES_H
#define ORVANE_TESTS_MODERN_FIXTURES_H

#include <zlib.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fixture {

inline std::string deflateText(const std::string& raw, int level = 9) {
  uLongf size = compressBound(raw.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), level);
  out.resize(size);
  return out;
}

// PNG row filtering (the encoder side of predictors 10-15): each row of
// rowBytes gets its filter byte; filter -1 cycles through 0..4 row by row.
inline std::string pngEncode(const std::string& raw, size_t rowBytes, size_t pixelBytes, int filter) {
  std::string out;
  std::string prior(rowBytes, '\0');
  size_t rows = (raw.size() + rowBytes - 1) / rowBytes;
  for (size_t r = 0; r < rows; ++r) {
    std::string row = raw.substr(r * rowBytes, rowBytes);
    int f = filter < 0 ? int(r % 5) : filter;
    out.push_back(char(f));
    for (size_t i = 0; i < row.size(); ++i) {
      int x = uint8_t(row[i]);
      int a = i >= pixelBytes ? uint8_t(row[i - pixelBytes]) : 0;
      int b = uint8_t(prior[i]);
      int c = i >= pixelBytes ? uint8_t(prior[i - pixelBytes]) : 0;
      int predicted = 0;
      switch (f) {
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: {
          int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
          break;
        }
        default: break;
      }
      out.push_back(char(uint8_t(x - predicted)));
    }
    prior = row;
    prior.resize(rowBytes, '\0');
  }
  return out;
}

// An object of a fixture: its number and body ("<< ... >>"); compressed ones
// go into the file's object stream.
struct Object {
  int number;
  std::string body;
  bool compressed = false;
  int group = 0;  // which object stream of the file holds it
};

enum class XrefForm { Classic, Stream, Hybrid };

struct Layout {
  XrefForm form = XrefForm::Stream;
  int objectStreamNumber = 0;  // 0: the number after the highest object
  bool predictor = true;       // the cross-reference stream with PNG Up rows
  int rootNumber = 1;
  int infoNumber = 0;          // 0: no /Info
  std::string extraTrailer;    // more trailer entries ("/Encrypt 9 0 R")
  int64_t prevOffset = -1;     // /Prev of the new section
  int baseHighest = 0;         // an update: the older file's highest number
  std::map<int, std::string> streamExtra;  // by group: more entries of that object stream ("/Extends 9 0 R")
  bool membersDescending = false;          // the members' bytes laid out in the reverse order of their pairs
};

struct Built {
  std::string bytes;
  int highest = 0;
  int64_t xrefOffset = 0;
  std::vector<int> objectStreams;  // their numbers, by group
};

inline std::string entry7(int type, int64_t second, int third) {
  std::string e(7, '\0');
  e[0] = char(type);
  for (int i = 0; i < 4; ++i) e[1 + i] = char((second >> (8 * (3 - i))) & 0xFF);
  e[5] = char((third >> 8) & 0xFF);
  e[6] = char(third & 0xFF);
  return e;
}

inline std::string xrefStreamObject(int number, const std::map<int, std::string>& entries, int size, bool predictor,
                                    const std::string& trailerEntries) {
  std::string raw, index;
  int previous = -2;
  std::vector<std::pair<int, int>> runs;
  for (const auto& kv : entries) {
    if (kv.first != previous + 1) runs.push_back({kv.first, 0});
    runs.back().second++;
    previous = kv.first;
    raw += kv.second;
  }
  for (const auto& r : runs) index += std::to_string(r.first) + " " + std::to_string(r.second) + " ";
  std::string data = predictor ? deflateText(pngEncode(raw, 7, 1, 2)) : deflateText(raw);
  std::string dict = "<< /Type /XRef /Size " + std::to_string(size) + " /W [1 4 2] /Index [" + index + "]" +
                     " /Filter /FlateDecode" + (predictor ? " /DecodeParms << /Columns 7 /Predictor 12 >>" : "") +
                     " /Length " + std::to_string(data.size()) + trailerEntries + " >>";
  return std::to_string(number) + " 0 obj\n" + dict + "\nstream\n" + data + "\nendstream\nendobj\n";
}

// A file, or an update appended to the older file base, in the given form.
inline Built build(const std::vector<Object>& objects, const Layout& layout, const std::string& base = "") {
  Built out;
  out.bytes = base.empty() ? std::string("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n") : base;
  int highest = layout.baseHighest;
  for (const Object& o : objects) highest = std::max(highest, o.number);
  std::map<int, std::string> entries;  // cross-reference stream entries
  std::map<int, int64_t> plain;
  std::vector<const Object*> packed;
  for (const Object& o : objects) {
    if (o.compressed) {
      packed.push_back(&o);
      continue;
    }
    plain[o.number] = int64_t(out.bytes.size());
    out.bytes += std::to_string(o.number) + " 0 obj\n" + o.body + "\nendobj\n";
  }
  // object stream g is number highest + 1 + g (or objectStreamNumber for the first)
  std::map<int, std::vector<const Object*>> groups;
  for (const Object* o : packed) groups[o->group].push_back(o);
  const int firstStream = layout.objectStreamNumber ? layout.objectStreamNumber : highest + 1;
  for (const auto& group : groups) {
    const std::vector<const Object*>& members = group.second;
    int streamNumber = group.first == 0 ? firstStream : highest + 1 + group.first;
    std::vector<size_t> offsets(members.size());
    std::string pairs, bodies;
    for (size_t k = 0; k < members.size(); ++k) {
      size_t i = layout.membersDescending ? members.size() - 1 - k : k;
      offsets[i] = bodies.size();
      bodies += members[i]->body + "\n";
    }
    for (size_t i = 0; i < members.size(); ++i) {
      pairs += std::to_string(members[i]->number) + " " + std::to_string(offsets[i]) + " ";
      entries[members[i]->number] = entry7(2, streamNumber, int(i));
    }
    std::string data = deflateText(pairs + bodies);
    auto extra = layout.streamExtra.find(group.first);
    plain[streamNumber] = int64_t(out.bytes.size());
    out.bytes += std::to_string(streamNumber) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(members.size()) +
                 " /First " + std::to_string(pairs.size()) +
                 (extra == layout.streamExtra.end() ? std::string() : " " + extra->second) +
                 " /Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                 "\nendstream\nendobj\n";
    out.objectStreams.push_back(streamNumber);
  }
  for (int number : out.objectStreams) highest = std::max(highest, number);
  std::string refs = " /Root " + std::to_string(layout.rootNumber) + " 0 R";
  if (layout.infoNumber) refs += " /Info " + std::to_string(layout.infoNumber) + " 0 R";
  if (layout.prevOffset >= 0) refs += " /Prev " + std::to_string(layout.prevOffset);
  refs += layout.extraTrailer;
  for (const auto& kv : plain) entries[kv.first] = entry7(1, kv.second, 0);

  if (layout.form == XrefForm::Stream) {
    int number = highest + 1;
    out.xrefOffset = int64_t(out.bytes.size());
    entries[number] = entry7(1, out.xrefOffset, 0);
    if (base.empty()) entries[0] = entry7(0, 0, 65535);
    out.bytes += xrefStreamObject(number, entries, number + 1, layout.predictor, refs);
    highest = number;
  } else {
    int64_t streamOffset = -1;
    std::map<int, std::string> hidden;
    if (layout.form == XrefForm::Hybrid) {
      // the stream lists only the compressed objects; the table marks them free
      int number = highest + 1;
      for (const Object* o : packed) hidden[o->number] = entries[o->number];
      streamOffset = int64_t(out.bytes.size());
      out.bytes += xrefStreamObject(number, hidden, number + 1, layout.predictor, "");
      plain[number] = streamOffset;
      highest = number;
    }
    out.xrefOffset = int64_t(out.bytes.size());
    out.bytes += "xref\n";
    char line[32];
    if (base.empty()) {
      out.bytes += "0 " + std::to_string(highest + 1) + "\n0000000000 65535 f \n";
      for (int n = 1; n <= highest; ++n) {
        auto it = plain.find(n);
        if (it != plain.end()) {
          snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(it->second));
        } else {
          snprintf(line, sizeof line, "0000000000 00001 f \n");
        }
        out.bytes += line;
      }
    } else {
      // an update lists only its own objects, one subsection each
      for (const auto& kv : plain) {
        snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(kv.second));
        out.bytes += std::to_string(kv.first) + " 1\n" + line;
      }
    }
    out.bytes += "trailer\n<< /Size " + std::to_string(highest + 1) + refs;
    if (streamOffset >= 0) out.bytes += " /XRefStm " + std::to_string(streamOffset);
    out.bytes += " >>\n";
  }
  out.bytes += "startxref\n" + std::to_string(out.xrefOffset) + "\n%%EOF\n";
  out.highest = highest;
  return out;
}

// A file with one classic table.
inline Built buildClassic(const std::vector<Object>& objects) {
  Layout layout;
  layout.form = XrefForm::Classic;
  return build(objects, layout);
}

// An update of older in the given form, its section pointing back to older's.
inline Built buildUpdate(const std::vector<Object>& objects, XrefForm form, const Built& older) {
  Layout layout;
  layout.form = form;
  layout.prevOffset = older.xrefOffset;
  layout.baseHighest = older.highest;
  return build(objects, layout, older.bytes);
}

// A plain document: catalog 1, page tree 2, pages 3.. with the given bodies.
inline std::vector<Object> pageDocument(int pages, const std::string& treeExtra = "", bool compressPages = false,
                                        bool compressTree = false) {
  std::vector<Object> objects;
  objects.push_back({1, "<< /Type /Catalog /Pages 2 0 R >>", compressTree});
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(3 + i) + " 0 R ";
  objects.push_back({2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + treeExtra + " >>",
                     compressTree});
  for (int i = 0; i < pages; ++i)
    objects.push_back({3 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>", compressPages});
  return objects;
}

}  // namespace fixture

#endif
