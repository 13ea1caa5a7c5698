#include "tool/driver/earlier_output.h"

#include <cstring>

#include "platform/platform.h"
#include "tool/driver/standard_streams.h"
#include "tool/pdfread/object_stream.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/source_image.h"
#include "tool/pdfread/stream_object.h"
#include "tool/pdfread/xref_reader.h"
#include "tool/workset/object_access.h"
#include "tool/workset/working_set.h"
#include "tool/write/info_dictionary.h"

namespace {

bool hasWildcard(const char* text) { return std::strpbrk(text, "*?") != nullptr; }

// What tells a file's document and maker: the first /ID string and the
// /Producer value, as bytes of the file.
struct Marks {
  bool read = false;
  ByteBuffer firstId;
  bool hasId = false;
  bool producedHere = false;
  char modified[15] = "";  // the digits of /ModDate, "YYYYMMDDHHmmSS" as far as given
};

bool readDocument(const char* path, WorkingSet* set) {
  if (!loadSourceImage(path, &set->source)) return false;
  if (!readCrossReference(set->source, &set->xref, &set->trailer)) return false;
  decodeObjectStreamsAhead(set->source.begin(), set->source.end(), set->xref);
  return true;
}

void readFirstId(const WorkingSet& set, Marks* marks) {
  const TrailerRefs& refs = set.trailer;
  if (refs.trailerFrom < 0 || refs.trailerTo > set.source.length()) return;
  const uint8_t* to = set.source.begin() + refs.trailerTo;
  const uint8_t* value = dictionaryValue(set.source.begin() + refs.trailerFrom, to, "/ID");
  if (!value || *value != '[') return;
  const uint8_t* first = nextSignificant(value + 1, to);
  const uint8_t* after = first < to ? skipValue(first, to) : nullptr;
  if (!after) return;
  marks->hasId = marks->firstId.append(first, static_cast<size_t>(after - first));
}

void readProducer(const WorkingSet& set, Marks* marks) {
  ObjectBody body;
  if (set.trailer.infoNumber <= 0 || !findObjectBody(set, set.trailer.infoNumber, &body)) return;
  if (body.end - body.begin < 2 || body.begin[0] != '<' || body.begin[1] != '<') return;
  const uint8_t* value = dictionaryValue(body.begin + 2, body.end, "/Producer");
  char ours[256];
  size_t length = producerLiteral(ours, sizeof ours);
  marks->producedHere = value && body.end - value > static_cast<long>(length + 1) && value[0] == '(' &&
                        std::memcmp(value + 1, ours, length) == 0 && value[length + 1] == ')';
  const uint8_t* date = dictionaryValue(body.begin + 2, body.end, "/ModDate");
  if (!date || body.end - date < 4 || std::memcmp(date, "(D:", 3) != 0) return;
  size_t digits = 0;
  for (const uint8_t* d = date + 3; d < body.end && digits < 14 && *d >= '0' && *d <= '9'; ++d)
    marks->modified[digits++] = static_cast<char>(*d);
  marks->modified[digits] = 0;
}

void readMarks(const char* path, Marks* marks) {
  WorkingSet set;
  set.sourcePath = path;
  if (readDocument(path, &set)) {
    marks->read = true;
    readFirstId(set, marks);
    readProducer(set, marks);
  }
  freeWorkingSet(&set);
  lastStatus = 0;
}

}  // namespace

bool isEarlierOutputOf(const char* candidatePath, const char* sourcePath) {
  Marks candidate;
  readMarks(candidatePath, &candidate);
  if (!candidate.read || !candidate.producedHere) return false;
  Marks source;
  readMarks(sourcePath, &source);
  if (!source.read || source.hasId != candidate.hasId) return false;
  // an output is never older than its source: of a.pdf and its output
  // a-r.pdf, a.pdf is no output of a-r.pdf, though the two share their /ID
  if (candidate.modified[0] && source.modified[0] && std::strcmp(candidate.modified, source.modified) < 0)
    return false;
  return !source.hasId || (source.firstId.used() == candidate.firstId.used() &&
                           std::memcmp(source.firstId.data(), candidate.firstId.data(), source.firstId.used()) == 0);
}

bool mayBeReplacedAsOutput(const char* sourceName, const char* outputName) {
  // standard input and the tool's own wildcards are no shell's expansion
  if (isStandardStreamName(sourceName) || hasWildcard(sourceName) || hasWildcard(outputName)) return true;
  // nothing there, a folder, a device: the output's own tests decide
  if (platform::pathKind(outputName) != 0 || !platform::canOpenForReading(outputName)) return true;
  if (platform::sameFile(sourceName, outputName)) return true;
  return isEarlierOutputOf(outputName, sourceName);
}
