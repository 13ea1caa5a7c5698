#include "tool/driver/messages.h"

#include <cstring>

#include "platform/platform.h"
#include "shared/protocol.h"
#include "tool/link/frontend_link.h"
#include "tool/link/run_flags.h"

namespace {

struct Text {
  const char* english;
  const char* japanese;
};

const char* choose(const Text& text) { return japaneseMessages ? text.japanese : text.english; }

struct StatusTexts {
  int status;
  Text text;
};

const StatusTexts kStatusTexts[] = {
    // 操作完了
    {STATUS_COMPLETED, {"Completed", "\x91\x80\x8D\xEC\x8A\xAE\x97\xB9"}},
    // 引数の記述に誤りがあります
    {STATUS_BAD_PARAMETER,
     {"Bad Parameter",
      "\x88\xF8\x90\x94\x82\xCC\x8BL\x8Fq\x82\xC9\x8C\xEB\x82\xE8\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7"}},
    // オプションファイルが読み取れません
    {STATUS_NO_OPTION_FILE,
     {"Can't Find Option File",
      "\x83I\x83v\x83V\x83\x87\x83\x93\x83t\x83@\x83"
      "C\x83\x8B\x82\xAA\x93\xC7\x82\xDD\x8E\xE6\x82\xEA\x82\xDC\x82\xB9\x82\xF1"}},
    // 元のPDFファイルが見つかりません
    {STATUS_NO_SOURCE,
     {"Can't Find Source PDF File",
      "\x8C\xB3\x82\xCCPDF\x83t\x83@\x83"
      "C\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1"}},
    // 指定したフォルダが見つかりません
    {STATUS_NO_FOLDER,
     {"Can't Find Folder",
      "\x8Ew\x92\xE8\x82\xB5\x82\xBD\x83t\x83H\x83\x8B\x83_\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9"
      "\x82\xF1"}},
    // 回転角度の指定に誤りがあります
    {STATUS_BAD_ANGLE,
     {"Bad Rotation Degree",
      "\x89\xF1\x93]\x8Ap\x93x\x82\xCC\x8Ew\x92\xE8\x82\xC9\x8C\xEB\x82\xE8\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7"}},
    // 元のPDFファイル中に暗号化されたファイルがありました
    {STATUS_ENCRYPTED,
     {"Some Source PDF Files are Encrypted",
      "\x8C\xB3\x82\xCCPDF\x83t\x83@\x83"
      "C\x83\x8B\x92\x86\x82\xC9\x88\xC3\x8D\x86\x89\xBB\x82\xB3\x82\xEA\x82\xBD\x83t\x83@\x83"
      "C\x83\x8B\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB5\x82\xBD"}},
    // 元のPDFファイル中に読み取れないファイルがありました
    {STATUS_CANT_READ,
     {"Can't Read Some Source PDF Files",
      "\x8C\xB3\x82\xCCPDF\x83t\x83@\x83"
      "C\x83\x8B\x92\x86\x82\xC9\x93\xC7\x82\xDD\x8E\xE6\x82\xEA\x82\xC8\x82\xA2\x83t\x83@\x83"
      "C\x83\x8B\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB5\x82\xBD"}},
    // 書き込めないファイルがありました
    {STATUS_CANT_WRITE,
     {"Can't Write Some Created PDF Files",
      "\x8F\x91\x82\xAB\x8D\x9E\x82\xDF\x82\xC8\x82\xA2\x83t\x83@\x83"
      "C\x83\x8B\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB5\x82\xBD"}},
    // エラーを起こしたファイルがあります
    {STATUS_ERROR,
     {"Error",
      "\x83G\x83\x89\x81[\x82\xF0\x8BN\x82\xB1\x82\xB5\x82\xBD\x83t\x83@\x83"
      "C\x83\x8B\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7"}},
    // 操作が中断されました
    {STATUS_BREAK,
     {"Break",
      "\x91\x80\x8D\xEC\x82\xAA\x92\x86\x92"
      "f\x82\xB3\x82\xEA\x82\xDC\x82\xB5\x82\xBD"}},
};

// 元のファイル名：
const Text kSourceHeading = {"Source File Name:\n",
                             "\x8C\xB3\x82\xCC\x83t\x83@\x83"
                             "C\x83\x8B\x96\xBC\x81"
                             "F\n"};
// 作成ファイル名：
const Text kCreatedHeading = {"Created File Name:\n",
                              "\x8D\xEC\x90\xAC\x83t\x83@\x83"
                              "C\x83\x8B\x96\xBC\x81"
                              "F\n"};

// ×暗号化
const Text kMarkEncrypted = {"X Encrypted", "\x81~\x88\xC3\x8D\x86\x89\xBB"};
// ×元ファイル読取不良
const Text kMarkCantRead = {"X Can't Read Source",
                            "\x81~\x8C\xB3\x83t\x83@\x83"
                            "C\x83\x8B\x93\xC7\x8E\xE6\x95s\x97\xC7"};
// ×作成ファイル書込不良
const Text kMarkCantWrite = {"X Can't Write File",
                             "\x81~\x8D\xEC\x90\xAC\x83t\x83@\x83"
                             "C\x83\x8B\x8F\x91\x8D\x9E\x95s\x97\xC7"};
// ×エラー
const Text kMarkError = {"X Error", "\x81~\x83G\x83\x89\x81["};

// ＰＤＦファイルのページを回転します
const Text kDescription = {"Rotate PDF Pages\n",
                           "\x82o\x82"
                           "c\x82"
                           "e\x83t\x83@\x83"
                           "C\x83\x8B\x82\xCC\x83y\x81[\x83W\x82\xF0\x89\xF1\x93]\x82\xB5\x82\xDC\x82\xB7\n"};

// OrvaneC XXX.pdf [/n] [[YYY.pdf|(ﾌｫﾙﾀﾞ名)][/p(ﾍﾟｰｼﾞ数)]] /r(角度)
const Text kUsageLine = {
    "OrvaneC XXX.pdf [/n] [[YYY.pdf|(Folder)][/p(Page)]] /r(Angle)\n",
    "OrvaneC XXX.pdf [/n] [[YYY.pdf|(\xCC\xAB\xD9\xC0\xDE\x96\xBC)][/p(\xCD\xDF\xB0\xBC\xDE\x90\x94)]] "
    "/r(\x8Ap\x93x)\n"};

const Text kExplanations[] = {
    // 回転元のPDFﾌｧｲﾙ名
    {"    XXX.pdf    Source PDF File\n", "    XXX.pdf    \x89\xF1\x93]\x8C\xB3\x82\xCCPDF\xCC\xA7\xB2\xD9\x96\xBC\n"},
    // 経過を標準出力に表示しない
    {"    /n         Not Display\n",
     "    /n         \x8Co\x89\xDF\x82\xF0\x95W\x8F\x80\x8Fo\x97\xCD\x82\xC9\x95\\\x8E\xA6\x82\xB5\x82\xC8\x82\xA2\n"},
    // 回転後の作成ﾌｧｲﾙ名  ﾃﾞﾌｫﾙﾄ:元ﾌｧｲﾙ名に -r を付加
    {"    YYY.pdf    Created File Name  default:Source + -r\n",
     "    YYY.pdf    \x89\xF1\x93]\x8C\xE3\x82\xCC\x8D\xEC\x90\xAC\xCC\xA7\xB2\xD9\x96\xBC  "
     "\xC3\xDE\xCC\xAB\xD9\xC4:\x8C\xB3\xCC\xA7\xB2\xD9\x96\xBC\x82\xC9 -r \x82\xF0\x95t\x89\xC1\n"},
    // (ﾌｫﾙﾀﾞ名)  作成ﾌｧｲﾙの保存先ﾌｫﾙﾀﾞ名
    {"    (Folder)   Folder Name for File Save\n",
     "    (\xCC\xAB\xD9\xC0\xDE\x96\xBC)  "
     "\x8D\xEC\x90\xAC\xCC\xA7\xB2\xD9\x82\xCC\x95\xDB\x91\xB6\x90\xE6\xCC\xAB\xD9\xC0\xDE\x96\xBC\n"},
    // (ﾍﾟｰｼﾞ数)  回転させるﾍﾟｰｼﾞ (例 /p1,5-8,15- )  ﾃﾞﾌｫﾙﾄ:全ﾍﾟｰｼﾞ
    {"    (Page)     Page(Range) (ex. /p1,5-8,15- )  default:All Pages\n",
     "    (\xCD\xDF\xB0\xBC\xDE\x90\x94)  \x89\xF1\x93]\x82\xB3\x82\xB9\x82\xE9\xCD\xDF\xB0\xBC\xDE "
     "(\x97\xE1 /p1,5-8,15- )  \xC3\xDE\xCC\xAB\xD9\xC4:\x91S\xCD\xDF\xB0\xBC\xDE\n"},
    // the gap before "/r90" is one ideographic space (0x81 0x40) in both languages
    // (角度)     回転させる角度(時計回り)　/r90,/r180,/r270 のいずれか
    {"    (Angle)    Rotation Angle(right-handed)\x81@/r90 or /r180, /r270\n",
     "    (\x8Ap\x93x)     \x89\xF1\x93]\x82\xB3\x82\xB9\x82\xE9\x8Ap\x93x(\x8E\x9E\x8Cv\x89\xF1\x82\xE8)"
     "\x81@/r90,/r180,/r270 \x82\xCC\x82\xA2\x82\xB8\x82\xEA\x82\xA9\n"},
};

// What --help adds to the usage: the items of the page list beyond numbers
// and ranges, the absolute angle and the page report, each with an example.
const Text kHelpItems[] = {
    {"\n", "\n"},
    //     ページ指定(/p)には数と範囲のほかに次が使えます(カンマで区切る):
    {"    Page list (/p) items beside numbers and ranges, joined by commas:\n",
     "    \x83y\x81[\x83W\x8Ew\x92\xE8(/p)\x82\xC9\x82\xCD\x90\x94\x82\xC6\x94\xCD\x88\xCD\x82\xCC\x82\xD9\x82\xA9\x82\xC9\x8E\x9F\x82\xAA\x8Eg\x82\xA6\x82\xDC\x82\xB7(\x83J\x83\x93\x83}\x82\xC5\x8B\xE6\x90\xD8\x82\xE9):\n"},
    //     odd, even  奇数・偶数ページ  (例 /podd /r90 /peven /r270 )
    {"    odd, even  Odd or Even Pages  (ex. /podd /r90 /peven /r270 )\n",
     "    odd, even  \x8A\xEF\x90\x94\x81" "E\x8B\xF4\x90\x94\x83y\x81[\x83W  (\x97\xE1 /podd /r90 /peven /r270 )\n"},
    //     rN         末尾からN番目のページ r1は最終ページ  (例 /p1,r3-r1 )
    {"    rN         N-th Page from the End, r1 the Last  (ex. /p1,r3-r1 )\n",
     "    rN         \x96\x96\x94\xF6\x82\xA9\x82\xE7N\x94\xD4\x96\xDA\x82\xCC\x83y\x81[\x83W r1\x82\xCD\x8D\xC5\x8FI\x83y\x81[\x83W  (\x97\xE1 /p1,r3-r1 )\n"},
    //     portrait   縦長に表示されるページ  (例 /pportrait /r90 )
    {"    portrait   Pages Shown Taller than Wide  (ex. /pportrait /r90 )\n",
     "    portrait   \x8F" "c\x92\xB7\x82\xC9\x95\x5C\x8E\xA6\x82\xB3\x82\xEA\x82\xE9\x83y\x81[\x83W  (\x97\xE1 /pportrait /r90 )\n"},
    //     landscape  横長に表示されるページ  (例 /plandscape /r270 )
    {"    landscape  Pages Shown Wider than Tall  (ex. /plandscape /r270 )\n",
     "    landscape  \x89\xA1\x92\xB7\x82\xC9\x95\x5C\x8E\xA6\x82\xB3\x82\xEA\x82\xE9\x83y\x81[\x83W  (\x97\xE1 /plandscape /r270 )\n"},
    //     /a(角度)   表示の角度を /a0,/a90,/a180,/a270 のいずれかにする  (例 /peven /a180 )
    {"    /a(Angle)  Shown Rotation Set to /a0, /a90, /a180 or /a270  (ex. /peven /a180 )\n",
     "    /a(\x8Ap\x93x)   \x95\x5C\x8E\xA6\x82\xCC\x8Ap\x93x\x82\xF0 /a0,/a90,/a180,/a270 \x82\xCC\x82\xA2\x82\xB8\x82\xEA\x82\xA9\x82\xC9\x82\xB7\x82\xE9  (\x97\xE1 /peven /a180 )\n"},
    //     /l         ページ・角度・向き・回転後の角度を一覧表示 ファイルは作らない  (例 /l /podd /r90 )
    {"    /l         List Page, Rotation, Shape, New Rotation; No File Created  (ex. /l /podd /r90 )\n",
     "    /l         \x83y\x81[\x83W\x81" "E\x8Ap\x93x\x81" "E\x8C\xFC\x82\xAB\x81" "E\x89\xF1\x93]\x8C\xE3\x82\xCC\x8Ap\x93x\x82\xF0\x88\xEA\x97\x97\x95\x5C\x8E\xA6 \x83t\x83@\x83" "C\x83\x8B\x82\xCD\x8D\xEC\x82\xE7\x82\xC8\x82\xA2  (\x97\xE1 /l /podd /r90 )\n"},
};

void writeAlways(const char* text) { platform::consoleWrite(text, std::strlen(text)); }

}  // namespace

void printText(const char* text) {
  if (displayFlag) writeAlways(text);
}

void printPathLine(const char* path) {
  if (!displayFlag) return;
  platform::consoleWritePath(path, std::strlen(path));
  platform::consoleWrite("\n", 1);
}

const char* statusText(int status) {
  for (const StatusTexts& entry : kStatusTexts)
    if (entry.status == status) return choose(entry.text);
  return statusText(STATUS_ERROR);
}

const char* sourceHeadingText() { return choose(kSourceHeading); }
const char* createdHeadingText() { return choose(kCreatedHeading); }

const char* fileResultText(int status) {
  switch (status) {
    case STATUS_ENCRYPTED:
      return choose(kMarkEncrypted);
    case STATUS_CANT_READ:
      return choose(kMarkCantRead);
    case STATUS_CANT_WRITE:
      return choose(kMarkCantWrite);
    case STATUS_ERROR:
      return choose(kMarkError);
    default:
      return "";
  }
}

int reportStatus(int status) {
  if (displayFlag) {
    writeAlways("\n");
    writeAlways(statusText(status));
    writeAlways("\n");
  }
  platform::consoleFlush();
  notifyFrontEnd(NOTIFY_DONE, status);
  platform::closeNotificationChannel();
  return status;
}

void printUsage() {
  // each item is one write, as the banner and description form one line
  char banner[64];
  const char* parts[] = {"*** ", ORVANE_TOOL_NAME, " ", ORVANE_VERSION_TEXT, "    "};
  banner[0] = 0;
  for (const char* part : parts) std::strcat(banner, part);
  writeAlways(banner);
  writeAlways(choose(kDescription));
  writeAlways("\n");
  writeAlways(choose(kUsageLine));
  writeAlways("\n");
  for (const Text& line : kExplanations) writeAlways(choose(line));
  platform::consoleFlush();
}

void printHelp() {
  printUsage();
  for (const Text& line : kHelpItems) writeAlways(choose(line));
  platform::consoleFlush();
}

void printVersion() {
  writeAlways("*** " ORVANE_TOOL_NAME " " ORVANE_VERSION_TEXT "\n");
  platform::consoleFlush();
}
