#include "tool/rotate/page_report.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "tool/link/run_flags.h"

namespace {

struct Text {
  const char* english;
  const char* japanese;
};

const char* choose(const Text& text) { return japaneseMessages ? text.japanese : text.english; }

// ページ 回転 向き 回転後
const Text kHeading = {"Page Rotation Shape NewRotation\n",
                       "\x83\x79\x81\x5B\x83\x57 \x89\xF1\x93\x5D \x8C\xFC\x82\xAB \x89\xF1\x93\x5D\x8C\xE3\n"};

// by PageShape: -, 正方形, 縦, 横
const Text kShapes[] = {{"-", "-"},
                        {"square", "\x90\xB3\x95\xFB\x8C\x60"},
                        {"portrait", "\x8F\x63"},
                        {"landscape", "\x89\xA1"}};

void write(const char* text) {
  if (displayFlag) platform::consoleWrite(text, std::strlen(text));
}

}  // namespace

void fillReportRow(const WorkingSet& set, int64_t position, PageReportRow* row) {
  const int64_t object = set.pageObjects[static_cast<size_t>(position)];
  *row = PageReportRow();
  row->page = position + 1;
  row->read = pageWasRead(set, object);
  if (!row->read) return;
  row->rotation = set.oldRotation[static_cast<size_t>(object)];
  PageShape stored = position < static_cast<int64_t>(set.pageShape.count())
                         ? static_cast<PageShape>(set.pageShape[static_cast<size_t>(position)])
                         : SHAPE_UNKNOWN;
  row->shape = turnedShape(stored, row->rotation);
  row->newRotation = set.pageRotation[static_cast<size_t>(object)];
}

void printReportHeading() { write(choose(kHeading)); }

void printReportRow(const PageReportRow& row) {
  char line[128];
  if (!row.read) {
    std::snprintf(line, sizeof line, "%lld - - -\n", static_cast<long long>(row.page));
  } else {
    std::snprintf(line, sizeof line, "%lld %d %s %d\n", static_cast<long long>(row.page), row.rotation,
                  choose(kShapes[row.shape <= SHAPE_WIDE ? row.shape : SHAPE_UNKNOWN]), row.newRotation);
  }
  write(line);
}

void printPageReport(const WorkingSet& set) {
  if (!displayFlag) return;
  printReportHeading();
  PageReportRow row;
  for (int64_t j = 0; j < set.pageCount; ++j) {
    fillReportRow(set, j, &row);
    printReportRow(row);
  }
}
