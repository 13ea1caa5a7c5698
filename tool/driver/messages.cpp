/*
 * Holds the tool's messages in English and Japanese and writes them to the console. A status,
 * mark, note or reason is looked up in a table, choose picks the language, and the text goes to
 * standard output or, for failures and warnings, to the error stream. Report lines obey
 * displayFlag, while usage, help and version are written regardless of it. noteRunReason keeps a
 * run's first reason until reportStatus prints and clears it, so it has to be called before
 * reportStatus. That call also ends the run for the front end: it sends the final status and
 * closes the channel.
 */
#include "tool/driver/messages.h"

#include <cstring>

#include "platform/path_text.h"
#include "platform/platform.h"
#include "shared/protocol.h"
#include "tool/link/frontend_link.h"
#include "tool/link/run_flags.h"

namespace {

// One message in both languages. The Japanese bytes are Shift_JIS, where a character's second byte
// can be an ASCII letter or a backslash (0x5C), so such a text can't be cut at just any byte. A
// literal is split where a letter from A to F follows an escape: "\x83" "C" gives the two bytes
// 0x83 0x43, whereas "\x83C" would be read as one escape with three hex digits.
struct Text {
  const char* english;
  const char* japanese;
};

// Reads japaneseMessages at each call, so a text follows the language in force when it is asked
// for, not when its status or reason arose. The result points into a string literal: it stays
// valid and must not be freed.
const char* choose(const Text& text) { return japaneseMessages ? text.japanese : text.english; }

// Ties a status to its text by value, so the rows may stand in any order and the status numbers
// may have gaps.
struct StatusTexts {
  int status;
  Text text;
};

// The STATUS_ERROR row has to stay, as statusText falls back on it for a status that has no row.
// The texts carry no line break, since reportStatus writes the breaks around them.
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
    // 元のPDFファイル中に署名のため回転できないファイルがありました
    {STATUS_SIGNED,
     {"Some Source PDF Files are Signed and Can't Be Rotated",
      "\x8C\xB3\x82\xCCPDF\x83t\x83@\x83"
      "C\x83\x8B\x92\x86\x82\xC9\x8F\x90\x96\xBC\x82\xCC\x82\xBD\x82\xDF\x89\xF1\x93]\x82\xC5\x82\xAB\x82\xC8"
      "\x82\xA2\x83t\x83@\x83"
      "C\x83\x8B\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB5\x82\xBD"}},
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
// ×署名
const Text kMarkSigned = {"X Signed", "\x81~\x8F\x90\x96\xBC"};

// The lines of FileNote, by its value.
const Text kFileNotes[] = {
    {"", ""},
    // 署名付きのファイルです: 署名が有効なままになるよう、回転を追加更新として書き込みました
    {"Signed: the rotation is appended as an update, so that the signatures stay valid\n",
     "\x8F\x90\x96\xBC\x95t\x82\xAB\x82\xCC\x83t\x83@\x83"
     "C\x83\x8B\x82\xC5\x82\xB7: \x8F\x90\x96\xBC\x82\xAA\x97L\x8C\xF8\x82\xC8\x82\xDC\x82\xDC\x82\xC9\x82\xC8"
     "\x82\xE9\x82\xE6\x82\xA4\x81"
     "A\x89\xF1\x93]\x82\xF0\x92\xC7\x89\xC1\x8DX\x90V\x82\xC6\x82\xB5\x82\xC4\x8F\x91\x82\xAB\x8D\x9E\x82\xDD"
     "\x82\xDC\x82\xB5\x82\xBD\n"},
    // 追加更新ができないファイルです: 全体を書き直しました
    {"Can't take an update: written in full\n",
     "\x92\xC7\x89\xC1\x8DX\x90V\x82\xAA\x82\xC5\x82\xAB\x82\xC8\x82\xA2\x83t\x83@\x83"
     "C\x83\x8B\x82\xC5\x82\xB7: \x91S\x91\xCC\x82\xF0\x8F\x91\x82\xAB\x92\xBC\x82\xB5\x82\xDC\x82\xB5\x82\xBD\n"},
    // 変更を許さない証明付きのファイルです: 回転しません
    {"Certified with no changes allowed: not rotated\n",
     "\x95\xCF\x8DX\x82\xF0\x8B\x96\x82\xB3\x82\xC8\x82\xA2\x8F\xD8\x96\xBE\x95t\x82\xAB\x82\xCC\x83t\x83@\x83"
     "C\x83\x8B\x82\xC5\x82\xB7: \x89\xF1\x93]\x82\xB5\x82\xDC\x82\xB9\x82\xF1\n"},
    // 署名付きですが、再構築が必要なため署名を保てません: 回転しません
    {"Signed, but it needs a rebuild, which would break the signatures: not rotated\n",
     "\x8F\x90\x96\xBC\x95t\x82\xAB\x82\xC5\x82\xB7\x82\xAA\x81"
     "A\x8D\xC4\x8D\x5C\x92z\x82\xAA\x95K\x97v\x82\xC8\x82\xBD\x82\xDF\x8F\x90\x96\xBC\x82\xF0\x95\xDB\x82\xC4"
     "\x82\xDC\x82\xB9\x82\xF1: \x89\xF1\x93]\x82\xB5\x82\xDC\x82\xB9\x82\xF1\n"},
};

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

// Printed in this order by printUsage, each row bringing its own line break. A label and the
// spaces after it fill 11 bytes, so the explanations line up: "XXX.pdf" is 7 bytes and 4 spaces,
// and the Japanese folder label is 9 bytes and 2 spaces. Counting bytes works for the Japanese
// labels because a half-width katakana is one byte and one column wide, a kanji two bytes and two
// columns.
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
// and ranges, the absolute angle, the page report, the encrypted files, the
// update, the other spellings of the angles, the standard streams and the
// quoting of a wildcard, each with an example where one helps.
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
    //     N-M:語     範囲のうち語が指すページ  (例 /p3-9:landscape /r90 )
    {"    N-M:word   Pages of the Range that the Word Names  (ex. /p3-9:landscape /r90 )\n",
     "    N-M:\x8C\xEA     \x94\xCD\x88\xCD\x82\xCC\x82\xA4\x82\xBF\x8C\xEA\x82\xAA\x8Ew\x82\xB7\x83y\x81[\x83W  (\x97\xE1 /p3-9:landscape /r90 )\n"},
    //     /a(角度)   表示の角度を /a0,/a90,/a180,/a270 のいずれかにする  (例 /peven /a180 )
    {"    /a(Angle)  Shown Rotation Set to /a0, /a90, /a180 or /a270  (ex. /peven /a180 )\n",
     "    /a(\x8Ap\x93x)   \x95\x5C\x8E\xA6\x82\xCC\x8Ap\x93x\x82\xF0 /a0,/a90,/a180,/a270 \x82\xCC\x82\xA2\x82\xB8\x82\xEA\x82\xA9\x82\xC9\x82\xB7\x82\xE9  (\x97\xE1 /peven /a180 )\n"},
    //     /l         ページ・角度・向き・回転後の角度を一覧表示 ファイルは作らない  (例 /l /podd /r90 )
    {"    /l         List Page, Rotation, Shape, New Rotation; No File Created  (ex. /l /podd /r90 )\n",
     "    /l         \x83y\x81[\x83W\x81" "E\x8Ap\x93x\x81" "E\x8C\xFC\x82\xAB\x81" "E\x89\xF1\x93]\x8C\xE3\x82\xCC\x8Ap\x93x\x82\xF0\x88\xEA\x97\x97\x95\x5C\x8E\xA6 \x83t\x83@\x83" "C\x83\x8B\x82\xCD\x8D\xEC\x82\xE7\x82\xC8\x82\xA2  (\x97\xE1 /l /podd /r90 )\n"},
    //     /e         暗号化ファイルも暗号化と権限を保ったまま回転する
    {"    /e         Rotate Encrypted Files Too, Keeping Their Encryption and Permissions\n",
     "    /e         \x88\xC3\x8D\x86\x89\xBB\x83t\x83@\x83" "C\x83\x8B\x82\xE0\x88\xC3\x8D\x86\x89\xBB\x82\xC6\x8C\xA0\x8C\xC0\x82\xF0\x95\xDB\x82\xC1\x82\xBD\x82\xDC\x82\xDC\x89\xF1\x93]\x82\xB7\x82\xE9\n"},
    //     /i         元のバイトはそのまま、回転を追加更新として書き足す  (例 a.pdf a.pdf /i /r90 )
    {"    /i         Append the Rotation as an Update, the Source's Bytes Unchanged  (ex. a.pdf a.pdf /i /r90 )\n",
     "    /i         \x8C\xB3\x82\xCC\x83o\x83" "C\x83g\x82\xCD\x82\xBB\x82\xCC\x82\xDC\x82\xDC\x81" "A\x89\xF1\x93]\x82\xF0\x92\xC7\x89\xC1\x8DX\x90V\x82\xC6\x82\xB5\x82\xC4\x8F\x91\x82\xAB\x91\xAB\x82\xB7  (\x97\xE1 a.pdf a.pdf /i /r90 )\n"},
    //     /u         文字が正しく読める向きに回す 文字が少ない・向きが混在するページはそのまま  (例 /p5- /u )
    {"    /u         Turn Pages So Their Text Reads Upright; Pages Unclear Are Left  (ex. /p5- /u )\n",
     "    /u         \x95\xB6\x8E\x9A\x82\xAA\x90\xB3\x82\xB5\x82\xAD\x93\xC7\x82\xDF\x82\xE9\x8C\xFC\x82\xAB\x82\xC9\x89\xF1\x82\xB7 \x95\xB6\x8E\x9A\x82\xAA\x8F\xAD\x82\xC8\x82\xA2\x81" "E\x8C\xFC\x82\xAB\x82\xAA\x8D\xAC\x8D\xDD\x82\xB7\x82\xE9\x83y\x81[\x83W\x82\xCD\x82\xBB\x82\xCC\x82\xDC\x82\xDC  (\x97\xE1 /p5- /u )\n"},
    //     /r-90, /r+90  /r270、/r90 と同じ
    {"    /r-90, /r+90  The Same as /r270 and /r90\n",
     "    /r-90, /r+90  /r270\x81" "A/r90 \x82\xC6\x93\xAF\x82\xB6\n"},
    //     -          XXX.pdfに標準入力、YYY.pdfに標準出力を使う (Linux; 例 - - /r90 )
    {"    -          Standard Input as XXX.pdf, Standard Output as YYY.pdf (Linux; ex. - - /r90 )\n",
     "    -          XXX.pdf\x82\xC9\x95W\x8F\x80\x93\xFC\x97\xCD\x81" "AYYY.pdf\x82\xC9\x95W\x8F\x80\x8Fo\x97\xCD\x82\xF0\x8Eg\x82\xA4 (Linux; \x97\xE1 - - /r90 )\n"},
    //     ワイルドカードは引用符で囲む ("*.pdf")  シェルではなく OrvaneC が展開する
    {"    Quote a Wildcard (\"*.pdf\") so that OrvaneC, not the Shell, Expands It\n",
     "    \x83\x8F\x83" "C\x83\x8B\x83h\x83J\x81[\x83h\x82\xCD\x88\xF8\x97p\x95\x84\x82\xC5\x88\xCD\x82\xDE (\x22*.pdf\x22)  \x83V\x83" "F\x83\x8B\x82\xC5\x82\xCD\x82\xC8\x82\xAD OrvaneC \x82\xAA\x93W\x8AJ\x82\xB7\x82\xE9\n"},
};

// Writes without looking at displayFlag. Usage, help and version rely on this; a caller that
// prints part of the run's report has to test the flag first.
void writeAlways(const char* text) { platform::consoleWrite(text, std::strlen(text)); }

// Pairs by value, as StatusTexts does, so a new Reason needs a row here but no particular place in
// the table.
struct ReasonTexts {
  Reason reason;
  Text text;
};

// Each text is the end of a line that writeReasonLine begins with the subject and a colon, so it
// has no line break of its own and must make sense after a file name or an argument.
const ReasonTexts kReasonTexts[] = {
    // そのようなファイルまたはフォルダはありません
    {REASON_NO_SUCH_FILE, {"no such file or folder",
      "\x82\xBB\x82\xCC\x82\xE6\x82\xA4\x82\xC8\x83t\x83@\x83" "C\x83\x8B\x82\xDC\x82\xBD\x82\xCD\x83t\x83H\x83\x8B\x83_\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1"}},
    // アクセスが許可されていません
    {REASON_PERMISSION_DENIED, {"Permission denied",
      "\x83" "A\x83N\x83Z\x83X\x82\xAA\x8B\x96\x89\xC2\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1"}},
    // 通常のファイルではありません
    {REASON_NOT_REGULAR_FILE, {"not a regular file",
      "\x92\xCA\x8F\xED\x82\xCC\x83t\x83@\x83" "C\x83\x8B\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1"}},
    // PDFファイルではありません（%PDF- ヘッダがありません）
    {REASON_NOT_PDF, {"not a PDF file (no %PDF- header found)",
      "PDF\x83t\x83@\x83" "C\x83\x8B\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81i%PDF- \x83w\x83" "b\x83_\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81j"}},
    // ファイルの構造が読み取れません
    {REASON_UNREADABLE_STRUCTURE, {"the file's structure can't be read",
      "\x83t\x83@\x83" "C\x83\x8B\x82\xCC\x8D\x5C\x91\xA2\x82\xAA\x93\xC7\x82\xDD\x8E\xE6\x82\xEA\x82\xDC\x82\xB9\x82\xF1"}},
    // 暗号化されています（暗号化されたファイルは読めません）
    {REASON_ENCRYPTED, {"encrypted; the tool does not read encrypted files",
      "\x88\xC3\x8D\x86\x89\xBB\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81i\x88\xC3\x8D\x86\x89\xBB\x82\xB3\x82\xEA\x82\xBD\x83t\x83@\x83" "C\x83\x8B\x82\xCD\x93\xC7\x82\xDF\x82\xDC\x82\xB9\x82\xF1\x81j"}},
    // 読み取り中にファイルが短くなりました
    {REASON_CUT_SHORT, {"the file was cut short while it was read",
      "\x93\xC7\x82\xDD\x8E\xE6\x82\xE8\x92\x86\x82\xC9\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x92Z\x82\xAD\x82\xC8\x82\xE8\x82\xDC\x82\xB5\x82\xBD"}},
    // メモリが足りません
    {REASON_NO_MEMORY, {"not enough memory",
      "\x83\x81\x83\x82\x83\x8A\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1"}},
    // パスが長すぎます
    {REASON_PATH_TOO_LONG, {"the path is too long",
      "\x83p\x83X\x82\xAA\x92\xB7\x82\xB7\x82\xAC\x82\xDC\x82\xB7"}},
    // そのようなフォルダはありません
    {REASON_NO_SUCH_FOLDER, {"no such folder",
      "\x82\xBB\x82\xCC\x82\xE6\x82\xA4\x82\xC8\x83t\x83H\x83\x8B\x83_\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1"}},
    // 読み取り専用のファイルなので置き換えません
    {REASON_READ_ONLY, {"a read-only file, which is not replaced",
      "\x93\xC7\x82\xDD\x8E\xE6\x82\xE8\x90\xEA\x97p\x82\xCC\x83t\x83@\x83" "C\x83\x8B\x82\xC8\x82\xCC\x82\xC5\x92u\x82\xAB\x8A\xB7\x82\xA6\x82\xDC\x82\xB9\x82\xF1"}},
    // 通常のファイル以外へのリンクなので置き換えません
    {REASON_LINK_TO_NO_FILE, {"a link to something that is not a regular file, which is not replaced",
      "\x92\xCA\x8F\xED\x82\xCC\x83t\x83@\x83" "C\x83\x8B\x88\xC8\x8AO\x82\xD6\x82\xCC\x83\x8A\x83\x93\x83N\x82\xC8\x82\xCC\x82\xC5\x92u\x82\xAB\x8A\xB7\x82\xA6\x82\xDC\x82\xB9\x82\xF1"}},
    // 通常のファイルではないので置き換えません
    {REASON_NOT_FILE_PLACE, {"not a regular file, so it is not replaced",
      "\x92\xCA\x8F\xED\x82\xCC\x83t\x83@\x83" "C\x83\x8B\x82\xC5\x82\xCD\x82\xC8\x82\xA2\x82\xCC\x82\xC5\x92u\x82\xAB\x8A\xB7\x82\xA6\x82\xDC\x82\xB9\x82\xF1"}},
    // この実行の別の元ファイルなので置き換えません
    {REASON_OTHER_SOURCE, {"another source of this run, which is not replaced",
      "\x82\xB1\x82\xCC\x8E\xC0\x8Ds\x82\xCC\x95\xCA\x82\xCC\x8C\xB3\x83t\x83@\x83" "C\x83\x8B\x82\xC8\x82\xCC\x82\xC5\x92u\x82\xAB\x8A\xB7\x82\xA6\x82\xDC\x82\xB9\x82\xF1"}},
    // 作成ファイル名のパターンが元ファイルそのものになるので置き換えません
    {REASON_PATTERN_GIVES_SOURCE, {"the output name's pattern gives the source itself, which is not replaced",
      "\x8D\xEC\x90\xAC\x83t\x83@\x83" "C\x83\x8B\x96\xBC\x82\xCC\x83p\x83^\x81[\x83\x93\x82\xAA\x8C\xB3\x83t\x83@\x83" "C\x83\x8B\x82\xBB\x82\xCC\x82\xE0\x82\xCC\x82\xC9\x82\xC8\x82\xE9\x82\xCC\x82\xC5\x92u\x82\xAB\x8A\xB7\x82\xA6\x82\xDC\x82\xB9\x82\xF1"}},
    // この実行の前の元ファイルと作成ファイルが同じなので上書きしません
    {REASON_SAME_OUTPUT, {"an earlier source of this run has the same output, which is not overwritten",
      "\x82\xB1\x82\xCC\x8E\xC0\x8Ds\x82\xCC\x91O\x82\xCC\x8C\xB3\x83t\x83@\x83" "C\x83\x8B\x82\xC6\x8D\xEC\x90\xAC\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x93\xAF\x82\xB6\x82\xC8\x82\xCC\x82\xC5\x8F\xE3\x8F\x91\x82\xAB\x82\xB5\x82\xDC\x82\xB9\x82\xF1"}},
    // 作成ファイルを最後まで書き込めませんでした（ディスクの空き不足？）
    {REASON_WRITE_FAILED, {"the output could not be written whole (disk full?)",
      "\x8D\xEC\x90\xAC\x83t\x83@\x83" "C\x83\x8B\x82\xF0\x8D\xC5\x8C\xE3\x82\xDC\x82\xC5\x8F\x91\x82\xAB\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81i\x83" "f\x83" "B\x83X\x83N\x82\xCC\x8B\xF3\x82\xAB\x95s\x91\xAB\x81H\x81j"}},
    // 回転角度の指定がありません（/r90, /r180, /r270）
    {REASON_NO_ANGLE, {"no angle given (/r90, /r180 or /r270)",
      "\x89\xF1\x93]\x8Ap\x93x\x82\xCC\x8Ew\x92\xE8\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81i/r90, /r180, /r270\x81j"}},
    // 元のPDFファイルの指定がありません
    {REASON_NO_SOURCE_NAMED, {"no source PDF file named",
      "\x8C\xB3\x82\xCCPDF\x83t\x83@\x83" "C\x83\x8B\x82\xCC\x8Ew\x92\xE8\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1"}},
    // ページの指定が読み取れません（例 /p1,5-8,15-）
    {REASON_BAD_PAGE_LIST, {"a page list that does not parse (ex. /p1,5-8,15-)",
      "\x83y\x81[\x83W\x82\xCC\x8Ew\x92\xE8\x82\xAA\x93\xC7\x82\xDD\x8E\xE6\x82\xEA\x82\xDC\x82\xB9\x82\xF1\x81i\x97\xE1 /p1,5-8,15-\x81j"}},
    // 不明なオプションです（OrvaneC --help で一覧を表示します）
    {REASON_UNKNOWN_OPTION, {"an unknown option (OrvaneC --help lists them)",
      "\x95s\x96\xBE\x82\xC8\x83I\x83v\x83V\x83\x87\x83\x93\x82\xC5\x82\xB7\x81iOrvaneC --help \x82\xC5\x88\xEA\x97\x97\x82\xF0\x95\x5C\x8E\xA6\x82\xB5\x82\xDC\x82\xB7\x81j"}},
    // スイッチの形式に誤りがあります（/us, /jp, /n, /e, /l）
    {REASON_BAD_SWITCH, {"a switch of the wrong form (/us, /jp, /n, /e, /l)",
      "\x83X\x83" "C\x83" "b\x83`\x82\xCC\x8C`\x8E\xAE\x82\xC9\x8C\xEB\x82\xE8\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7\x81i/us, /jp, /n, /e, /l\x81j"}},
    // 二つ目の作成ファイル名またはフォルダです
    {REASON_SECOND_OUTPUT, {"a second output name or folder",
      "\x93\xF1\x82\xC2\x96\xDA\x82\xCC\x8D\xEC\x90\xAC\x83t\x83@\x83" "C\x83\x8B\x96\xBC\x82\xDC\x82\xBD\x82\xCD\x83t\x83H\x83\x8B\x83_\x82\xC5\x82\xB7"}},
    // 三つ目のPDFファイル名です。ワイルドカードは引用符で囲んでください（"*.pdf"）
    {REASON_THIRD_PDF, {"a third PDF name; quote a wildcard (\"*.pdf\") so that the tool expands it",
      "\x8EO\x82\xC2\x96\xDA\x82\xCCPDF\x83t\x83@\x83" "C\x83\x8B\x96\xBC\x82\xC5\x82\xB7\x81" "B\x83\x8F\x83" "C\x83\x8B\x83h\x83J\x81[\x83h\x82\xCD\x88\xF8\x97p\x95\x84\x82\xC5\x88\xCD\x82\xF1\x82\xC5\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81i\x22*.pdf\x22\x81j"}},
    // 元ファイルから作成したファイルではない既存のPDFファイルなので置き換えません。ワイルドカードは引用符で囲むか（"*.pdf"）、新しい作成ファイル名を指定してください
    {REASON_EXISTING_NOT_OUTPUT, {"an existing PDF file that is no earlier output of the source, so it is not replaced; quote a wildcard (\"*.pdf\") or name a new output",
      "\x8C\xB3\x83t\x83@\x83" "C\x83\x8B\x82\xA9\x82\xE7\x8D\xEC\x90\xAC\x82\xB5\x82\xBD\x83t\x83@\x83" "C\x83\x8B\x82\xC5\x82\xCD\x82\xC8\x82\xA2\x8A\xF9\x91\xB6\x82\xCCPDF\x83t\x83@\x83" "C\x83\x8B\x82\xC8\x82\xCC\x82\xC5\x92u\x82\xAB\x8A\xB7\x82\xA6\x82\xDC\x82\xB9\x82\xF1\x81" "B\x83\x8F\x83" "C\x83\x8B\x83h\x83J\x81[\x83h\x82\xCD\x88\xF8\x97p\x95\x84\x82\xC5\x88\xCD\x82\xDE\x82\xA9\x81i\x22*.pdf\x22\x81j\x81" "A\x90V\x82\xB5\x82\xA2\x8D\xEC\x90\xAC\x83t\x83@\x83" "C\x83\x8B\x96\xBC\x82\xF0\x8Ew\x92\xE8\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2"}},
    // 長すぎます
    {REASON_TOO_LONG, {"too long",
      "\x92\xB7\x82\xB7\x82\xAC\x82\xDC\x82\xB7"}},
    // 標準入力を元ファイルにするときは作成ファイル名が必要です
    {REASON_STDIN_NEEDS_OUTPUT, {"standard input as the source needs an output name",
      "\x95W\x8F\x80\x93\xFC\x97\xCD\x82\xF0\x8C\xB3\x83t\x83@\x83" "C\x83\x8B\x82\xC9\x82\xB7\x82\xE9\x82\xC6\x82\xAB\x82\xCD\x8D\xEC\x90\xAC\x83t\x83@\x83" "C\x83\x8B\x96\xBC\x82\xAA\x95K\x97v\x82\xC5\x82\xB7"}},
    // 指定できる角度は 0, 90, 180, 270, -90, +90 です
    {REASON_ACCEPTED_ANGLES, {"the angles accepted are 0, 90, 180, 270, -90 and +90",
      "\x8Ew\x92\xE8\x82\xC5\x82\xAB\x82\xE9\x8Ap\x93x\x82\xCD 0, 90, 180, 270, -90, +90 \x82\xC5\x82\xB7"}},
    // ページの指定がこのファイルのページを選びません
    {REASON_CHOOSES_NO_PAGE, {"the page list chooses no page of this file",
      "\x83y\x81[\x83W\x82\xCC\x8Ew\x92\xE8\x82\xAA\x82\xB1\x82\xCC\x83t\x83@\x83" "C\x83\x8B\x82\xCC\x83y\x81[\x83W\x82\xF0\x91I\x82\xD1\x82\xDC\x82\xB9\x82\xF1"}},
    // 逆順の範囲です（昇順として扱います）
    {REASON_REVERSED_RANGE, {"a reversed range, taken in ascending order",
      "\x8Bt\x8F\x87\x82\xCC\x94\xCD\x88\xCD\x82\xC5\x82\xB7\x81i\x8F\xB8\x8F\x87\x82\xC6\x82\xB5\x82\xC4\x88\xB5\x82\xA2\x82\xDC\x82\xB7\x81j"}},
    // ページ 0 はありません（ページは 1 から数えます）
    {REASON_PAGE_ZERO, {"page 0 is no page (pages count from 1)",
      "\x83y\x81[\x83W 0 \x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81i\x83y\x81[\x83W\x82\xCD 1 \x82\xA9\x82\xE7\x90\x94\x82\xA6\x82\xDC\x82\xB7\x81j"}},
};

// 警告:
const Text kWarning = {"Warning: ", "\x8Cx\x8D\x90: "};

// Finds the reason by a search from the top; the first matching row counts. A reason without a
// row, REASON_NONE among them, gives an empty text rather than null, so the result can be passed
// on to strlen.
const char* reasonText(Reason reason) {
  for (const ReasonTexts& entry : kReasonTexts)
    if (entry.reason == reason) return choose(entry.text);
  return "";
}

// Failures, their reasons and warnings go where errors go (standard error on
// POSIX), the report of what was done stays on standard output.
void writeError(const char* text) { platform::consoleWriteError(text, std::strlen(text)); }

// Writes one line to the error stream, made of the subject, a colon and the reason: "a.pdf" with
// REASON_NO_SUCH_FILE gives "a.pdf: no such file or folder". It does not test displayFlag; its
// callers do.
void writeReasonLine(const char* subject, Reason reason) {
  // an empty argument is shown as typed
  if (*subject == 0) subject = "\"\"";
  // The subject goes through the platform's call for paths, not through writeError, because it is
  // text from outside the tables and need not be in the encoding of the messages.
  platform::consoleWritePathError(subject, std::strlen(subject));
  writeError(": ");
  writeError(reasonText(reason));
  writeError("\n");
}

// A copy of the subject rather than a pointer to it, since the line is printed only when the run
// ends and the caller's buffer may be gone by then.
char runReasonSubject[kPathBufferSize];
// REASON_NONE means that no reason is held. The subject and the status beside it count only while
// this has another value; reportStatus resets this one alone and leaves old values in the other
// two.
Reason runReason = REASON_NONE;
// The status the reason was noted for. It lets reportStatus drop a reason that does not belong to
// the status the run ended with.
int runReasonStatus = STATUS_COMPLETED;

}  // namespace

// Adds no line break, so the text has to bring its own, as the headings and the file notes do.
void printText(const char* text) {
  if (displayFlag) writeAlways(text);
}

// Prints the path as given, with no heading and no cutting. The line break is a separate plain
// write, because only the path itself needs the platform's handling of path text.
void printPathLine(const char* path) {
  if (!displayFlag) return;
  platform::consoleWritePath(path, std::strlen(path));
  platform::consoleWrite("\n", 1);
}

// Answers a text for any number, so a caller need not check the status first.
const char* statusText(int status) {
  for (const StatusTexts& entry : kStatusTexts)
    if (entry.status == status) return choose(entry.text);
  // An unknown status takes the text of STATUS_ERROR. The recursion ends after one step because
  // that status has a row in the table; without the row it would never end.
  return statusText(STATUS_ERROR);
}

// The heading ends in a line break, so the path printed after it stands on a line of its own.
const char* sourceHeadingText() { return choose(kSourceHeading); }
const char* createdHeadingText() { return choose(kCreatedHeading); }

// Gives the short mark for one file's result, as opposed to statusText, which speaks of the whole
// run. The mark has no line break. Its being empty is a signal of its own: printFileResult takes
// it to mean that there is no failure to show.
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
    case STATUS_SIGNED:
      return choose(kMarkSigned);
    // STATUS_COMPLETED ends up here, and so does a status that concerns the run and not one file,
    // such as STATUS_BREAK. A new status for a failed file needs a case above, or its line will
    // look like that of a finished file.
    default:
      return "";
  }
}

// Uses the note as an index, unlike the lookups by value above, so the rows of kFileNotes must
// keep the order of the FileNote values, and a new value needs its row at the same position.
const char* fileNoteText(int note) {
  // The table has five rows, so 0 to 4 are accepted and -1 or 5 gives an empty text. Note 0 is in
  // range but its row is empty too, so a file without a note prints nothing.
  if (note < 0 || static_cast<size_t>(note) >= sizeof kFileNotes / sizeof kFileNotes[0]) return "";
  return choose(kFileNotes[note]);
}

// Ends a run: prints the closing status, forgets the held reason and tells the front end. The
// status comes back unchanged, so a caller can report and return in one statement. Nothing may be
// sent to the front end after this, as the channel is closed here.
int reportStatus(int status) {
  // Only a completed run is reported on standard output. With displayFlag off neither branch
  // prints, but the steps after them still run, so the front end hears of the end of a silent run
  // too.
  if (displayFlag && status == STATUS_COMPLETED) {
    writeAlways("\n");
    writeAlways(statusText(status));
    writeAlways("\n");
  } else if (displayFlag) {
    // The blank line before the text goes to the error stream as well, so the whole message stays
    // together when the two streams are sent to different places.
    writeError("\n");
    writeError(statusText(status));
    writeError("\n");
    // The reason is shown only when it was noted for this very status. If one was noted with
    // STATUS_BAD_ANGLE and the run then ends with STATUS_BREAK, the line is left out, as it would
    // explain the wrong thing.
    if (runReason != REASON_NONE && runReasonStatus == status) writeReasonLine(runReasonSubject, runReason);
  }
  // Cleared even when nothing was printed. Otherwise a later run in the same process would keep
  // this reason, since noteRunReason does not replace one that is held.
  runReason = REASON_NONE;
  // Comes before the notification, so that the console text has been passed on by the time the
  // front end learns that the run is over.
  platform::consoleFlush();
  // Does nothing when no front end window is set, as in a console run. It has to come before the
  // channel is closed.
  notifyFrontEnd(NOTIFY_DONE, status);
  platform::closeNotificationChannel();
  return status;
}

// Prints the usage whatever displayFlag says, in the order banner, description, usage line,
// explanations. The banner ends in spaces and not in a line break, so the description follows on
// the same line.
void printUsage() {
  // each item is one write, as the banner and description form one line
  char banner[64];
  // The banner must fit its 64 bytes. The fixed parts take 4 + 1 + 4 = 9 characters and the
  // closing null one more, which leaves 54 for the tool's name and version together.
  const char* parts[] = {"*** ", ORVANE_TOOL_NAME, " ", ORVANE_VERSION_TEXT, "    "};
  // strcat looks for the end of the text already there, so the buffer has to start as an empty
  // string.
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

// Extends printUsage instead of repeating it, so a change to the usage shows up in the help too.
// The first row of kHelpItems is only a line break, which sets the added items apart from the
// explanations.
void printHelp() {
  printUsage();
  for (const Text& line : kHelpItems) writeAlways(choose(line));
  platform::consoleFlush();
}

// The pieces are joined at compile time into one literal and one write, so both macros have to
// remain string literals. Unlike the banner of printUsage, this line ends here.
void printVersion() {
  writeAlways("*** " ORVANE_TOOL_NAME " " ORVANE_VERSION_TEXT "\n");
  platform::consoleFlush();
}

// Keeps a reason for reportStatus to print under the run's status; nothing is written yet. The
// status passed must be the one the run will end with, or the reason is dropped.
void noteRunReason(int status, const char* subject, Reason reason) {
  // The first reason wins: later ones are ignored until reportStatus clears it, so a follow-on
  // failure can't hide the cause that came before it.
  if (runReason != REASON_NONE) return;
  runReason = reason;
  runReasonStatus = status;
  // Counts bytes, not characters. A subject one byte shorter than the buffer still fits whole with
  // its closing null; a longer one has to be cut.
  size_t length = std::strlen(subject);
  // a subject too long for the line is cut on a character boundary
  if (length >= sizeof runReasonSubject) length = characterBoundaryAtOrBefore(subject, length, sizeof runReasonSubject - 1);
  // Copies only the bytes that are kept, which after a cut do not include the subject's own null,
  // so the next line has to end the text.
  std::memcpy(runReasonSubject, subject, length);
  runReasonSubject[length] = 0;
}

// Prints at once and holds nothing, unlike noteRunReason, so it can be used for one file after
// another without touching the reason of the run.
void printReasonLine(const char* subject, Reason reason) {
  if (displayFlag) writeReasonLine(subject, reason);
}

// Has the form of a reason line with the warning word in front: "9-3" with REASON_REVERSED_RANGE
// gives "Warning: 9-3: a reversed range, taken in ascending order". It changes neither the status
// nor the held reason.
void printWarningLine(const char* subject, Reason reason) {
  if (!displayFlag) return;
  writeError(choose(kWarning));
  writeReasonLine(subject, reason);
}

// Ends the report of one file. The mark decides the stream as well as the text: a failure goes to
// the error stream, anything else is a bare line break on standard output.
void printFileResult(int status) {
  if (!displayFlag) return;
  const char* mark = fileResultText(status);
  // Tests the text and not the status, so the choice of what counts as a failed file is made in
  // fileResultText alone.
  if (*mark == 0) {
    writeAlways("\n");
    return;
  }
  writeError(mark);
  writeError("\n");
}
