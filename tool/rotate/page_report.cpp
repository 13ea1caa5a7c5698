/*
 * Builds the page report as lines of space-separated columns and writes them to the console in
 * English or Japanese. Filling a row only reads the working set, and printing it uses only the
 * row, so the two steps meet in PageReportRow. The old rotation, new rotation and shape must
 * already be in the set when a row is filled.
 */
#include "tool/rotate/page_report.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "tool/link/run_flags.h"

namespace {

// One wording in both languages; the Japanese is spelled out as Shift-JIS bytes, so the source
// file's own encoding doesn't affect it.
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

// ページ 回転 向き 回転後 文字の向き 一致
const Text kTextHeading = {"Page Rotation Shape NewRotation Text Agreeing\n",
                           "\x83\x79\x81\x5B\x83\x57 \x89\xF1\x93\x5D \x8C\xFC\x82\xAB \x89\xF1\x93\x5D\x8C\xE3 "
                           "\x95\xB6\x8E\x9A\x82\xCC\x8C\xFC\x82\xAB \x88\xEA\x92\x76\n"};

// by TextDirection: なし, 少ない, 混在, 上, 右, 下, 左 (one word each, as every column)
const Text kDirections[] = {{"none", "\x82\xC8\x82\xB5"},
                            {"too-little", "\x8F\xAD\x82\xC8\x82\xA2"},
                            {"mixed", "\x8D\xAC\x8D\xDD"},
                            {"up", "\x8F\xE3"},
                            {"right", "\x89\x45"},
                            {"down", "\x89\xBA"},
                            {"left", "\x8D\xB6"}};

// Where the top of the text points on the page shown at rotation.
uint8_t shownDirection(const PageText& text, int32_t rotation) {
  // Only a verdict outside these three goes on to use upQuarter.
  switch (text.verdict) {
    case TEXT_NONE: return DIRECTION_NONE;
    case TEXT_TOO_LITTLE: return DIRECTION_TOO_LITTLE;
    case TEXT_MIXED: return DIRECTION_MIXED;
    default: break;
  }
  // a clockwise turn of the page takes the direction a quarter clockwise
  const int shown = ((int(text.upQuarter) - rotation / 90) % 4 + 4) % 4;
  // Quarters count counterclockwise from right, so a clockwise turn subtracts. With upQuarter 0
  // and rotation 90, -1 % 4 is -1 in C++, and adding 4 before the second % gives 3: down.
  static const uint8_t byQuarter[4] = {DIRECTION_RIGHT, DIRECTION_UP, DIRECTION_LEFT, DIRECTION_DOWN};
  return byQuarter[shown];
}

void write(const char* text) {
  if (displayFlag) platform::consoleWrite(text, std::strlen(text));
}

}  // namespace

void fillReportRow(const WorkingSet& set, int64_t position, PageReportRow* row) {
  // Shapes and text are indexed by page position, but rotations by object number, so both indexes
  // are needed below.
  const int64_t object = set.pageObjects[static_cast<size_t>(position)];
  *row = PageReportRow();
  row->page = position + 1;
  row->read = pageWasRead(set, object);
  if (!row->read) return;
  row->rotation = set.oldRotation[static_cast<size_t>(object)];
  // The shape table may be empty or shorter than the page list; the shape then stays unknown and
  // prints as "-".
  PageShape stored = position < static_cast<int64_t>(set.pageShape.count())
                         ? static_cast<PageShape>(set.pageShape[static_cast<size_t>(position)])
                         : SHAPE_UNKNOWN;
  // Turned by the old rotation, to match the Rotation column: a portrait page stored with 90 is
  // reported as landscape.
  row->shape = turnedShape(stored, row->rotation);
  row->newRotation = set.pageRotation[static_cast<size_t>(object)];
  if (static_cast<size_t>(position) < set.pageText.count()) {
    const PageText& text = set.pageText[static_cast<size_t>(position)];
    row->withText = true;
    row->text = shownDirection(text, row->rotation);
    // Integer division rounds down, so 2 of 3 glyphs gives 66; the test also keeps a page without
    // glyphs from dividing by zero.
    row->agreeingPercent = text.glyphs > 0 ? text.agreeing * 100 / text.glyphs : -1;
  }
}

void printReportHeading(bool withText) { write(choose(withText ? kTextHeading : kHeading)); }

void printReportRow(const PageReportRow& row) {
  char line[160];
  if (!row.read) {
    std::snprintf(line, sizeof line, row.withText ? "%lld - - - - -\n" : "%lld - - -\n", static_cast<long long>(row.page));
  } else if (!row.withText) {
    // A shape value past the end of kShapes falls back to the first entry.
    std::snprintf(line, sizeof line, "%lld %d %s %d\n", static_cast<long long>(row.page), row.rotation,
                  choose(kShapes[row.shape <= SHAPE_WIDE ? row.shape : SHAPE_UNKNOWN]), row.newRotation);
  } else {
    char share[24] = "-";
    if (row.agreeingPercent >= 0) std::snprintf(share, sizeof share, "%lld%%", static_cast<long long>(row.agreeingPercent));
    std::snprintf(line, sizeof line, "%lld %d %s %d %s %s\n", static_cast<long long>(row.page), row.rotation,
                  choose(kShapes[row.shape <= SHAPE_WIDE ? row.shape : SHAPE_UNKNOWN]), row.newRotation,
                  choose(kDirections[row.text <= DIRECTION_LEFT ? row.text : uint8_t(DIRECTION_NONE)]), share);
  }
  write(line);
}

void printPageReport(const WorkingSet& set) {
  if (!displayFlag) return;
  printReportHeading(set.pageText.count() > 0);
  // One row serves all pages, since fillReportRow resets it before filling.
  PageReportRow row;
  for (int64_t j = 0; j < set.pageCount; ++j) {
    fillReportRow(set, j, &row);
    printReportRow(row);
  }
}
