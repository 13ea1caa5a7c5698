"""Command-line tables for OrvaneC's driver: usage, argument tests, option
files, final messages in both languages, the front-end protocol and the
batch loop, natively or under Wine (see orvane_cli.py)."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from orvane_cli import (NOTIFY_DONE, NOTIFY_MARK, NOTIFY_PHASE, NOTIFY_PROGRESS, ToolRunner,  # noqa: E402
                        drawn_progress, every_object_notifications, progress_notifications, read_sample,
                        run_tests)

RUNNER = None
SAMPLE = None

USAGE_EN = (
    "*** OrvaneC Ver 0.80    Rotate PDF Pages\n"
    "\n"
    "OrvaneC XXX.pdf [/n] [[YYY.pdf|(Folder)][/p(Page)]] /r(Angle)\n"
    "\n"
    "    XXX.pdf    Source PDF File\n"
    "    /n         Not Display\n"
    "    YYY.pdf    Created File Name  default:Source + -r\n"
    "    (Folder)   Folder Name for File Save\n"
    "    (Page)     Page(Range) (ex. /p1,5-8,15- )  default:All Pages\n"
    "    (Angle)    Rotation Angle(right-handed)\u3000/r90 or /r180, /r270\n")

USAGE_JA = (
    "*** OrvaneC Ver 0.80    ＰＤＦファイルのページを回転します\n"
    "\n"
    "OrvaneC XXX.pdf [/n] [[YYY.pdf|(ﾌｫﾙﾀﾞ名)][/p(ﾍﾟｰｼﾞ数)]] /r(角度)\n"
    "\n"
    "    XXX.pdf    回転元のPDFﾌｧｲﾙ名\n"
    "    /n         経過を標準出力に表示しない\n"
    "    YYY.pdf    回転後の作成ﾌｧｲﾙ名  ﾃﾞﾌｫﾙﾄ:元ﾌｧｲﾙ名に -r を付加\n"
    "    (ﾌｫﾙﾀﾞ名)  作成ﾌｧｲﾙの保存先ﾌｫﾙﾀﾞ名\n"
    "    (ﾍﾟｰｼﾞ数)  回転させるﾍﾟｰｼﾞ (例 /p1,5-8,15- )  ﾃﾞﾌｫﾙﾄ:全ﾍﾟｰｼﾞ\n"
    "    (角度)     回転させる角度(時計回り)\u3000/r90,/r180,/r270 のいずれか\n")

# what --help prints after the usage
HELP_EN = USAGE_EN + (
    "\n"
    "    Page list (/p) items beside numbers and ranges, joined by commas:\n"
    "    odd, even  Odd or Even Pages  (ex. /podd /r90 /peven /r270 )\n"
    "    rN         N-th Page from the End, r1 the Last  (ex. /p1,r3-r1 )\n"
    "    portrait   Pages Shown Taller than Wide  (ex. /pportrait /r90 )\n"
    "    landscape  Pages Shown Wider than Tall  (ex. /plandscape /r270 )\n"
    "    N-M:word   Pages of the Range that the Word Names  (ex. /p3-9:landscape /r90 )\n"
    "    /a(Angle)  Shown Rotation Set to /a0, /a90, /a180 or /a270  (ex. /peven /a180 )\n"
    "    /l         List Page, Rotation, Shape, New Rotation; No File Created  (ex. /l /podd /r90 )\n"
    "    /e         Rotate Encrypted Files Too, Keeping Their Encryption and Permissions\n"
    "    /i         Append the Rotation as an Update, the Source's Bytes Unchanged  (ex. a.pdf a.pdf /i /r90 )\n"
    "    /u         Turn Pages So Their Text Reads Upright; Pages Unclear Are Left  (ex. /p5- /u )\n"
    "    /r-90, /r+90  The Same as /r270 and /r90\n"
    "    -          Standard Input as XXX.pdf, Standard Output as YYY.pdf (Linux; ex. - - /r90 )\n"
    "    Quote a Wildcard (\"*.pdf\") so that OrvaneC, not the Shell, Expands It\n")

HELP_JA = USAGE_JA + (
    "\n"
    "    ページ指定(/p)には数と範囲のほかに次が使えます(カンマで区切る):\n"
    "    odd, even  奇数・偶数ページ  (例 /podd /r90 /peven /r270 )\n"
    "    rN         末尾からN番目のページ r1は最終ページ  (例 /p1,r3-r1 )\n"
    "    portrait   縦長に表示されるページ  (例 /pportrait /r90 )\n"
    "    landscape  横長に表示されるページ  (例 /plandscape /r270 )\n"
    "    N-M:語     範囲のうち語が指すページ  (例 /p3-9:landscape /r90 )\n"
    "    /a(角度)   表示の角度を /a0,/a90,/a180,/a270 のいずれかにする  (例 /peven /a180 )\n"
    "    /l         ページ・角度・向き・回転後の角度を一覧表示 ファイルは作らない  (例 /l /podd /r90 )\n"
    "    /e         暗号化ファイルも暗号化と権限を保ったまま回転する\n"
    "    /i         元のバイトはそのまま、回転を追加更新として書き足す  (例 a.pdf a.pdf /i /r90 )\n"
    "    /u         文字が正しく読める向きに回す 文字が少ない・向きが混在するページはそのまま  (例 /p5- /u )\n"
    "    /r-90, /r+90  /r270、/r90 と同じ\n"
    "    -          XXX.pdfに標準入力、YYY.pdfに標準出力を使う (Linux; 例 - - /r90 )\n"
    "    ワイルドカードは引用符で囲む (\"*.pdf\")  シェルではなく OrvaneC が展開する\n")

MESSAGES = {
    0: ("Completed", "操作完了"),
    1: ("Bad Parameter", "引数の記述に誤りがあります"),
    2: ("Can't Find Option File", "オプションファイルが読み取れません"),
    3: ("Can't Find Source PDF File", "元のPDFファイルが見つかりません"),
    4: ("Can't Find Folder", "指定したフォルダが見つかりません"),
    5: ("Bad Rotation Degree", "回転角度の指定に誤りがあります"),
    6: ("Some Source PDF Files are Encrypted", "元のPDFファイル中に暗号化されたファイルがありました"),
    8: ("Can't Read Some Source PDF Files", "元のPDFファイル中に読み取れないファイルがありました"),
    9: ("Can't Write Some Created PDF Files", "書き込めないファイルがありました"),
    10: ("Error", "エラーを起こしたファイルがあります"),
    11: ("Some Source PDF Files are Signed and Can't Be Rotated", "元のPDFファイル中に署名のため回転できないファイルがありました"),
    100: ("Break", "操作が中断されました"),
}


def final(status, japanese=False):
    return "\n%s\n" % MESSAGES[status][1 if japanese else 0]


# The reason lines' texts that the tables look for, English and Japanese.
REASONS = {
    "no such file": ("no such file or folder", "そのようなファイルまたはフォルダはありません"),
    "no such folder": ("no such folder", "そのようなフォルダはありません"),
    "denied": ("Permission denied", "アクセスが許可されていません"),
    "not regular": ("not a regular file", "通常のファイルではありません"),
    "not pdf": ("not a PDF file (no %PDF- header found)", "PDFファイルではありません（%PDF- ヘッダがありません）"),
    "structure": ("the file's structure can't be read", "ファイルの構造が読み取れません"),
    "too long": ("too long", "長すぎます"),
    "stdin output": ("standard input as the source needs an output name",
                     "標準入力を元ファイルにするときは作成ファイル名が必要です"),
    "no angle": ("no angle given (/r90, /r180 or /r270)", "回転角度の指定がありません（/r90, /r180, /r270）"),
    "no source": ("no source PDF file named", "元のPDFファイルの指定がありません"),
    "page list": ("a page list that does not parse (ex. /p1,5-8,15-)",
                  "ページの指定が読み取れません（例 /p1,5-8,15-）"),
    "unknown option": ("an unknown option (OrvaneC --help lists them)",
                       "不明なオプションです（OrvaneC --help で一覧を表示します）"),
    "bad switch": ("a switch of the wrong form (/us, /jp, /n, /e, /l)",
                   "スイッチの形式に誤りがあります（/us, /jp, /n, /e, /l）"),
    "second output": ("a second output name or folder", "二つ目の作成ファイル名またはフォルダです"),
    "third pdf": ("a third PDF name; quote a wildcard (\"*.pdf\") so that the tool expands it",
                  "三つ目のPDFファイル名です。ワイルドカードは引用符で囲んでください（\"*.pdf\"）"),
    "existing": ("an existing PDF file that is no earlier output of the source, so it is not replaced; quote a "
                 "wildcard (\"*.pdf\") or name a new output",
                 "元ファイルから作成したファイルではない既存のPDFファイルなので置き換えません。ワイルドカードは引用符で"
                 "囲むか（\"*.pdf\"）、新しい作成ファイル名を指定してください"),
    "angles": ("the angles accepted are 0, 90, 180, 270, -90 and +90", "指定できる角度は 0, 90, 180, 270, -90, +90 です"),
    "gives source": ("the output name's pattern gives the source itself, which is not replaced",
                     "作成ファイル名のパターンが元ファイルそのものになるので置き換えません"),
    "same output": ("an earlier source of this run has the same output, which is not overwritten",
                    "この実行の前の元ファイルと作成ファイルが同じなので上書きしません"),
    "other source": ("another source of this run, which is not replaced", "この実行の別の元ファイルなので置き換えません"),
    "chooses none": ("the page list chooses no page of this file", "ページの指定がこのファイルのページを選びません"),
    "reversed": ("a reversed range, taken in ascending order", "逆順の範囲です（昇順として扱います）"),
    "page zero": ("page 0 is no page (pages count from 1)", "ページ 0 はありません（ページは 1 から数えます）"),
}


def reason(subject, key, japanese=False):
    """One reason line: what it is about and why."""
    return "%s: %s\n" % (subject, REASONS[key][1 if japanese else 0])


def failure(status, subject, key, japanese=False):
    """The final message of a failed run and the line that says why."""
    return final(status, japanese) + reason(subject, key, japanese)


def warning(subject, key, japanese=False):
    return ("警告: " if japanese else "Warning: ") + reason(subject, key, japanese)


def ends_with_a_reason(test, r, status):
    """The run ends with the final message of status and one line that names
    what failed: after it, or for a file's failure after the file's result line."""
    text = RUNNER.expected(final(status))
    at = r.stdout.rfind(text)
    test.assertNotEqual(at, -1, r.stdout)
    rest = r.stdout[at + len(text):]
    if not rest:
        rest = r.stdout[:at].splitlines(keepends=True)[-1]
    test.assertTrue(rest.endswith(b"\n") and b": " in rest and rest.count(b"\n") == 1, r.stdout)


def created_files(r, given):
    """The files a run left that it was not given, folders aside."""
    return sorted(n for n in r.files if n not in given and not n.endswith("/"))


def done(status):
    return [(NOTIFY_DONE, status)]


# The sample's objects 3, 4 and 5 are its pages; 10 is the highest number.
SAMPLE_HIGHEST = 10
SAMPLE_PAGES = (3, 4, 5)


def many_objects_pdf(highest, page_every):
    """Catalog 1, page tree 2, and objects 3..highest of which every
    page_every-th is a page, the rest small dictionaries. Answers the file
    and the page objects in page order."""
    pages = [n for n in range(3, highest + 1) if n % page_every == 0]
    bodies = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
              2: b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % n for n in pages), len(pages))}
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number in range(1, highest + 1):
        offsets.append(len(out))
        body = bodies.get(number) or (b"<< /Type /Page /Parent 2 0 R >>" if number in pages else b"<< /N %d >>" % number)
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (highest + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (highest + 1, xref)
    return bytes(out), pages


class Usage(unittest.TestCase):
    def test_usage_only_runs(self):
        cases = [
            # args, Japanese user, expected text
            ([], False, USAGE_EN),
            ([], True, USAGE_JA),
            (["/US"], True, USAGE_EN),
            (["/jp"], False, USAGE_JA),
            (["/Jp"], False, USAGE_JA),
        ]
        for args, japanese, text in cases:
            with self.subTest(args=args, japanese=japanese):
                r = RUNNER.run(args, japanese=japanese)
                self.assertEqual(r.status, 0)
                self.assertEqual(r.stdout, RUNNER.expected(text))
        if not RUNNER.wine:
            # a Shift-JIS locale gets the texts as they are stored
            r = RUNNER.run([], env={"LC_ALL": "ja_JP.SJIS"})
            self.assertEqual(r.stdout, USAGE_JA.encode("cp932"))


class ArgumentTests(unittest.TestCase):
    """Failures of the argument tests: status, final message, nothing else."""

    def test_status_table(self):
        pdf = {"a.pdf": b"%PDF-1.4\n", "b.pdf": b"%PDF-1.4\n"}
        # each failure names the argument and why
        cases = [
            (["a.pdf", "/r45"], 5, "/r45", "angles"),
            (["nosuch.pdf", "/r45"], 3, "nosuch.pdf", "no such file"),
            (["/r45", "nosuch.pdf"], 5, "/r45", "angles"),
            (["a.pdf", "/p1-3"], 1, "/r", "no angle"),
            # an unquoted "*.pdf" as the shell hands it over: the second existing file is not replaced
            (["a.pdf", "b.pdf", "c.pdf", "/r90"], 1, "b.pdf", "existing"),
            (["a.pdf", "c.pdf", "d.pdf", "/r90"], 1, "d.pdf", "third pdf"),
            (["a.pdf", "dir", "b.pdf", "/r90"], 1, "b.pdf", "second output"),
            (["a.pdf", "nofolder", "/r90"], 4, "nofolder", "no such file"),
            (["a.pdf", "/p", "/r90"], 1, "/p", "page list"),
            (["a.pdf", "/p,1", "/r90"], 1, "/p,1", "page list"),
            (["a.pdf", "/p1,", "/r90"], 1, "/p1,", "page list"),
            (["a.pdf", "/p1;2", "/r90"], 1, "/p1;2", "page list"),
            (["a.pdf", "/nx", "/r90"], 1, "/nx", "bad switch"),
            (["a.pdf", "/ux", "/r90"], 1, "/ux", "bad switch"),
            (["/W12-TMP"], 1, "XXX.pdf", "no source"),
            (["-w12-TMP", "/x", "-q"], 1, "XXX.pdf", "no source"),
            (["a.pdf", "/r090"], 5, "/r090", "angles"),
            (["a.pdf", "/r-180"], 5, "/r-180", "angles"),
            (["a.pdf", ""], 4, '""', "no such file"),
            (["/r90"], 1, "XXX.pdf", "no source"),
        ]
        for args, status, subject, key in cases:
            with self.subTest(args=args):
                r = RUNNER.run(args, files=pdf, folders=["dir"])
                self.assertEqual((r.status, r.stdout), (status, RUNNER.expected(failure(status, subject, key))))
                self.assertEqual(sorted(r.files), ["a.pdf", "b.pdf", "dir/"])

    def test_quiet_switch(self):
        cases = [
            (["/n"], {}, 1, ""),
            (["/N", "nosuch.pdf", "/r90"], {}, 3, ""),
            (["opts"], {"opts": "-n\nnosuch.pdf /r90\n"}, 3, ""),
            (["nosuch.pdf", "/n", "/r90"], {}, 3, ""),  # "/n" on the command line works at once
            (["nosuch.pdf", "-n", "/r90"], {}, 3, ""),  # "-n" as "/n"
            # from an option file it takes effect only where the walk reaches it
            (["opts"], {"opts": "nosuch.pdf /n /r90\n"}, 3, failure(3, "nosuch.pdf", "no such file")),
        ]
        for args, files, status, text in cases:
            with self.subTest(args=args):
                r = RUNNER.run(args, files=files)
                self.assertEqual((r.status, r.stdout), (status, RUNNER.expected(text)))

    def test_language_follows_the_list(self):
        cases = [
            (["a.pdf", "/r45"], True, 5, True),
            (["/us", "a.pdf", "/r45"], True, 5, False),
            (["a.pdf", "/r45", "/us"], True, 5, True),  # the walk stopped before /us
            (["/jp", "a.pdf", "/r45"], False, 5, True),
            (["-JP", "/r90"], False, 1, True),
            (["nosuch.pdf", "/r90"], True, 3, True),
        ]
        for args, japanese_user, status, japanese_text in cases:
            with self.subTest(args=args, japanese=japanese_user):
                r = RUNNER.run(args, files={"a.pdf": b"%PDF"}, japanese=japanese_user)
                self.assertEqual(r.status, status)
                self.assertTrue(r.stdout.startswith(RUNNER.expected(final(status, japanese_text))), r.stdout)
                subject = {5: "/r45", 1: "XXX.pdf", 3: "nosuch.pdf"}[status]
                key = {5: "angles", 1: "no source", 3: "no such file"}[status]
                self.assertEqual(r.stdout, RUNNER.expected(failure(status, subject, key, japanese_text)))

    def test_option_files(self):
        cases = [
            # a comment line, a quoted name with a space, then the angle
            ("; rotate this\n\"my file.pdf\" /r45\n", 5, "/r45", "angles"),
            ("'my file.pdf'\n/r45", 5, "/r45", "angles"),
            ("\"my file.pdf\n/r45\n", 5, "/r45", "angles"),         # an unclosed quote ends at the line end
            ("a;b.pdf /r90\n", 3, "a;b.pdf", "no such file"),       # one token
            ("\"nosuch file.pdf\" /r90\n", 3, "nosuch file.pdf", "no such file"),
            ("my\tfile.pdf /r90", 3, "my\tfile.pdf", "no such file"),  # a tab belongs to the token
            ("", 1, "XXX.pdf", "no source"),
            ("\"\"", 4, '""', "no such file"),                   # an empty quoted token is an (empty) folder
        ]
        # a byte order mark before the first word, also before a quote
        for content in ("\ufeff\"my file.pdf\" /r90", "\ufeff/r90 'my file.pdf'", "\ufeff"):
            with self.subTest(content=content):
                r = RUNNER.run(["opts"], files={"opts": content.encode(), "my file.pdf": SAMPLE})
                self.assertEqual(r.status, 0 if len(content) > 1 else 1, r.stdout)
                self.assertEqual("my file-r.pdf" in r.files, len(content) > 1)
        for content, status, subject, key in cases:
            with self.subTest(content=content):
                r = RUNNER.run(["opts"], files={"opts": content.encode(), "my file.pdf": b"%PDF"})
                self.assertEqual((r.status, r.stdout), (status, RUNNER.expected(failure(status, subject, key))))

    def test_bad_bytes_end_with_a_status(self):
        noise = bytes((i * 37 + 11) % 256 for i in range(5000))
        long_text = "x" * 20000  # Windows command lines end at 32767 characters
        cases = [
            (["opts"], {"opts": noise}),
            (["opts"], {"opts": b"\x00\x81\xff\"\x82" * 100}),
            ([long_text + ".pdf", "/r90"], {}),
            (["a.pdf", long_text, "/r90"], {"a.pdf": b"%PDF"}),
            (["a.pdf", "/p" + "1," * 9000 + "2", "/r90x"], {"a.pdf": b"%PDF"}),
            (["\x81", "/r90"], {}),
            (["a.pdf\x81.pdf", "/r90"], {}),
        ]
        for args, files in cases:
            with self.subTest(args=[a[:20] for a in args]):
                r = RUNNER.run(args, files=files, timeout=60)
                self.assertIn(r.status, (1, 3, 4, 5))
                ends_with_a_reason(self, r, r.status)
                for name, data in files.items():
                    self.assertEqual(r.files[name], data)


    def test_devices_and_pipes_are_no_files(self):
        # reading them would wait for a writer or for console input
        if RUNNER.wine:
            cases = [(["CON"], (1, 4)), (["CON", "/r90"], (1, 4)), (["nul.pdf", "/r90"], (3, 8))]
            setup = None
        else:
            cases = [(["pipe"], (1,)), (["pipe.pdf", "/r90"], (8,), "pipe.pdf", "not regular")]

            def setup(folder):
                os.mkfifo(os.path.join(folder, "pipe"))
                os.mkfifo(os.path.join(folder, "pipe.pdf"))
        for args, statuses, *why in cases:
            with self.subTest(args=args):
                r = RUNNER.run(args, setup=setup, timeout=30)
                self.assertIn(r.status, statuses)
                if why:  # a file's failure: its reason follows its result line
                    self.assertIn(RUNNER.expected(reason(r.path(why[0]), why[1]) + final(r.status)), r.stdout)
                else:
                    ends_with_a_reason(self, r, r.status)


class FrontEndLink(unittest.TestCase):
    def test_failures_end_with_the_final_notification(self):
        cases = [
            (None, 2),                             # no option file
            ("\"nosuch.pdf\"\n/r90\n", 3),
            ("\"a.pdf\"\n/r45\n", 5),
            ("\"a.pdf\"\n/p1-\n", 1),
            ("\"a.pdf\" /p,3 /r90", 1),
            ("\"a.pdf\"\r\n/p1-2\r\n/r45\r\n", 5),  # as a Windows front end writes it
        ]
        for options, status in cases:
            with self.subTest(options=options):
                r = RUNNER.run(frontend=True, options=options, files={"a.pdf": b"%PDF"})
                self.assertEqual((r.status, r.stdout, r.notifications), (status, b"", done(status)))
                self.assertEqual(sorted(r.files), ["a.pdf"])

    def test_option_without_window(self):
        # "/w" alone names the folder itself; "/wTMP" has no handle but is read
        cases = [
            (["/w"], {}, 2),
            (["/wTMP"], {"TMP": "\"nosuch.pdf\" /r90"}, 3),
            (["/w", "a.pdf", "/r90"], {"a.pdf": b"%PDF"}, 2),  # other arguments are ignored
            (["/w999-TMP"], {"999-TMP": "\"nosuch.pdf\" /r90"}, 3),  # a handle that names no window
        ]
        for args, files, status in cases:
            with self.subTest(args=args):
                r = RUNNER.run(args, files=files)
                self.assertEqual((r.status, r.stdout), (status, b""))

    def test_leftover_stop_file_is_deleted_and_ignored(self):
        files = {"sample.pdf": SAMPLE, "stop": b""}
        r = RUNNER.run(frontend=True, options="\"sample.pdf\"\n/r90\n", files=files)
        self.assertEqual((r.status, r.notifications[-1]), (0, (NOTIFY_DONE, 0)))
        self.assertEqual(sorted(r.files), ["sample-r.pdf", "sample.pdf"])

    def test_console_runs_leave_a_users_stop_file_alone(self):
        # neither deleted at start-up nor taken as a request, in a run of one or of several files
        files = {"sample.pdf": SAMPLE, "b.pdf": SAMPLE, "stop": b"the user's own notes"}
        for args in (["sample.pdf", "/r90"], ["*.pdf", "/r90"]):
            with self.subTest(args=args):
                r = RUNNER.run(args, files=files)
                self.assertEqual(r.status, 0)
                self.assertEqual(r.files["stop"], b"the user's own notes")
                self.assertIn("sample-r.pdf", r.files)

    def test_rotation_run(self):
        r = RUNNER.run(frontend=True, options="\"sample.pdf\"\n/p1-2\n/r90\n", files={"sample.pdf": SAMPLE})
        self.assertEqual((r.status, r.stdout), (0, b""))  # nothing printed in front-end mode
        self.assertEqual(r.notifications, progress_notifications(SAMPLE_HIGHEST, (3, 4), len(SAMPLE_PAGES)) + done(0))
        self.assertIn("sample-r.pdf", r.files)
        self.assertEqual(r.files["sample.pdf"], SAMPLE)

    def test_every_file_of_a_run_reports_its_progress(self):
        r = RUNNER.run(frontend=True, options="\"*.pdf\" /p3 /r180", files={"a.pdf": SAMPLE, "b.pdf": SAMPLE})
        self.assertEqual((r.status, r.stdout), (0, b""))
        one = progress_notifications(SAMPLE_HIGHEST, (5,), len(SAMPLE_PAGES))
        self.assertEqual(r.notifications, one + one + done(0))
        self.assertEqual(sorted(r.files), ["a-r.pdf", "a.pdf", "b-r.pdf", "b.pdf"])

    def test_large_file_sends_each_value_once_and_draws_the_same_bar(self):
        # 20,000 objects, a page in every seventh, pages 1-40 and 700- turned:
        # the marks fall on repeated and on fresh progress values
        source, pages = many_objects_pdf(20000, 7)
        r = RUNNER.run(frontend=True, options="\"big.pdf\" /p1-40,700- /r90", files={"big.pdf": source})
        self.assertEqual((r.status, r.notifications[-1]), (0, (NOTIFY_DONE, 0)))
        turned = set(pages[:40] + pages[699:])
        every = every_object_notifications(20000, turned, len(pages))
        self.assertEqual(r.notifications[:-1], progress_notifications(20000, turned, len(pages)))
        self.assertLess(len(r.notifications), 300)
        self.assertEqual(drawn_progress(r.notifications[:-1]), drawn_progress(every))

    def test_cancel(self):
        cases = [
            # the notification at which Cancel is pressed; the files left
            ((NOTIFY_PROGRESS, 0), ["sample.pdf"]),      # seen after loading
            ((NOTIFY_PROGRESS, 4), ["sample.pdf"]),
            ((NOTIFY_PROGRESS, 5 + 95 * 3 // SAMPLE_HIGHEST), ["sample.pdf"]),  # while writing
        ]
        for stop_at, left in cases:
            with self.subTest(stop_at=stop_at):
                r = RUNNER.run(frontend=True, options="\"sample.pdf\" /r90", files={"sample.pdf": SAMPLE},
                               stop_at=stop_at)
                self.assertEqual((r.status, r.stdout), (100, b""))
                self.assertEqual(r.notifications[-1], (NOTIFY_DONE, 100))
                self.assertIn(stop_at, r.notifications)
                self.assertEqual(sorted(r.files), left)  # no output, no stop file
                self.assertEqual(r.files["sample.pdf"], SAMPLE)


class Batch(unittest.TestCase):
    def report(self, r, source, created, mark=""):
        return "Source File Name:\n%s\nCreated File Name:\n%s\n%s\n" % (r.path(source), created, mark)

    def test_single_file_report(self):
        r = RUNNER.run(["sample.pdf", "/r90"], files={"sample.pdf": SAMPLE})
        self.assertEqual(r.status, 0)
        self.assertTrue(r.stdout.startswith(RUNNER.expected(self.report(r, "sample.pdf", "sample-r.pdf")[:-1])))
        self.assertTrue(r.stdout.endswith(RUNNER.expected("\n" + final(0))))
        self.assertEqual(r.files["sample.pdf"], SAMPLE)
        self.assertIn("sample-r.pdf", r.files)

    def test_wildcards_and_output_places(self):
        sep = RUNNER.separator
        two = {"docs/a.pdf": SAMPLE, "docs/b.pdf": SAMPLE}
        cases = [
            (["docs" + sep + "*.pdf", "/r90"], ["docs/a-r.pdf", "docs/b-r.pdf"]),
            (["docs" + sep + "*.pdf", "out", "/r90"], ["out/a-r.pdf", "out/b-r.pdf"]),
            (["out", "docs" + sep + "a.pdf", "/r180"], ["out/a-r.pdf"]),
            (["docs" + sep + "a.pdf", "out" + sep, "/r90"], ["out/a-r.pdf"]),  # a folder written with its separator
            # both give new_.pdf: the second is not written over the first's
            (["docs" + sep + "*.pdf", "out" + sep + "new_*.pdf", "/r270"], ["out/new_.pdf"], 9),
            (["docs" + sep + "a.pdf", "out" + sep + "??.pdf", "/r0"], ["out/a.pdf"]),
        ]
        for args, outputs, *status in cases:
            with self.subTest(args=args):
                r = RUNNER.run(args, files=two, folders=["out"])
                self.assertEqual(r.status, (status or [0])[0], r.stdout)
                self.assertEqual(created_files(r, two), outputs)
                self.assertEqual((r.files["docs/a.pdf"], r.files["docs/b.pdf"]), (SAMPLE, SAMPLE))

    def test_outputs_are_valid_with_the_chosen_rotations(self):
        # the sample's page 2 already stands at 90
        cases = [
            (["/p1,3-", "/r90"], [90, 90, 90]),
            (["/p2", "/r180"], [0, 270, 0]),
            (["/r270", "-p-1", "-r90"], [0, 0, 270]),  # each angle turns the pages chosen then
            (["/r0"], [0, 90, 0]),
        ]
        for switches, rotations in cases:
            with self.subTest(switches=switches):
                r = RUNNER.run(["sample.pdf"] + switches, files={"sample.pdf": SAMPLE},
                               env={"SOURCE_DATE_EPOCH": "1700000000"}, keep=True)
                try:
                    self.assertEqual(r.status, 0, r.stdout)
                    output = os.path.join(r.folder, "sample-r.pdf")
                    self.assertEqual(page_rotations(output), rotations)
                    check = subprocess.run(["qpdf", "--check", output], stdout=subprocess.PIPE, text=True)
                    self.assertEqual(check.returncode, 0, check.stdout)
                    # the modification date is the UTC time of SOURCE_DATE_EPOCH; the creation date stays
                    self.assertIn(b"/ModDate (D:20231114221320", r.files["sample-r.pdf"])
                    self.assertIn(b"/CreationDate (D:20260101000000Z)", r.files["sample-r.pdf"])
                finally:
                    shutil.rmtree(r.folder, ignore_errors=True)

    def test_japanese_report(self):
        files = {"a.pdf": SAMPLE, "b.pdf": b"%PDF-1.4\nnothing here\n"}
        r = RUNNER.run(["b.pdf", "/r90"], files=files, japanese=True)
        self.assertEqual(r.status, 10)
        expected = "元のファイル名：\n%s\n作成ファイル名：\nb-r.pdf\n" % r.path("b.pdf")
        self.assertTrue(r.stdout.startswith(RUNNER.expected(expected)), r.stdout)
        self.assertTrue(r.stdout.endswith(RUNNER.expected(
            "×エラー\n" + reason(r.path("b.pdf"), "structure", True) + final(10, True))), r.stdout)

    def test_first_failure_decides(self):
        broken = b"%PDF-1.4\nnothing here\n"
        files = {"a.pdf": SAMPLE, "b.pdf": broken}
        r = RUNNER.run(["*.pdf", "/r90"], files=files, keep=False)
        self.assertEqual(r.status, 10)
        self.assertIn(RUNNER.expected("\nX Error\n"), r.stdout)
        self.assertTrue(r.stdout.endswith(RUNNER.expected(final(10))))
        self.assertIn("a-r.pdf", r.files)

    def test_many_files_report_and_write_as_one_at_a_time(self):
        # files of unlike sizes end in another order than they begin; broken ones fail among them
        broken = b"%PDF-1.4\nnothing here\n"
        files = {}
        for k in range(24):
            files["f%02d.pdf" % k] = (broken if k % 7 == 3 else SAMPLE if k % 3 else
                                      many_objects_pdf(200 + 3000 * (k % 4), 2)[0])
        epoch = {"SOURCE_DATE_EPOCH": "0"}
        batch = RUNNER.run(["*.pdf", "out", "/r90"], files=files, folders=["out"], env=epoch)
        expected = b""
        for name in sorted(files):
            one = RUNNER.run([name, "out", "/r90"], files={name: files[name]}, folders=["out"], env=epoch)
            ending = RUNNER.expected(final(one.status))
            self.assertTrue(one.stdout.endswith(ending), one.stdout)
            # the folder's path differs from run to run: each report line as the batch's folder names it
            expected += one.stdout[:-len(ending)].replace(os.path.basename(one.folder).encode(),
                                                         os.path.basename(batch.folder).encode())
            output = "out/" + name[:-4] + "-r.pdf"
            self.assertEqual(batch.files.get(output), one.files.get(output), name)
        self.assertEqual(batch.status, 10)
        self.assertEqual(batch.stdout, expected + RUNNER.expected(final(10)))

    def test_outputs_of_one_name_end_as_the_last_files(self):
        files = {"f%02d.pdf" % k: many_objects_pdf(3000 - 100 * k, 2)[0] for k in range(16)}
        epoch = {"SOURCE_DATE_EPOCH": "0"}
        batch = RUNNER.run(["*.pdf", "out.pdf", "/r90"], files=files, env=epoch)
        last = RUNNER.run(["f15.pdf", "out.pdf", "/r90"], files={"f15.pdf": files["f15.pdf"]}, env=epoch)
        self.assertEqual(batch.status, 0)
        self.assertEqual(batch.files["out.pdf"], last.files["out.pdf"])


def rotations_of(test, data):
    """The page rotations of a PDF file's bytes, after qpdf found it sound."""
    with tempfile.NamedTemporaryFile(suffix=".pdf") as f:
        f.write(data)
        f.flush()
        check = subprocess.run(["qpdf", "--check", f.name], stdout=subprocess.PIPE, text=True)
        test.assertEqual(check.returncode, 0, check.stdout)
        return page_rotations(f.name)


def source_lines(r):
    """The source paths of a run's report, in the order it printed them."""
    lines = r.stdout.decode("cp932" if RUNNER.wine else "utf-8").splitlines()
    return [lines[i + 1] for i, line in enumerate(lines[:-1]) if line in ("Source File Name:", "元のファイル名：")]


class NamesAndSwitches(unittest.TestCase):
    """A name is never taken for a switch, wherever it stands in the list;
    only a text that names nothing is tried as one."""

    def test_pdf_names_that_look_like_switches(self):
        # the sample's pages stand at 0, 90 and 0
        cases = [
            (["-proposal.pdf", "/r90"], "-proposal-r.pdf", [90, 180, 90]),
            (["-p2.pdf", "/r90"], "-p2-r.pdf", [90, 180, 90]),
            (["-r90scan.pdf", "/r180"], "-r90scan-r.pdf", [180, 270, 180]),
            (["/p2", "sample.pdf", "-r90.pdf", "/r90"], "-r90.pdf", [0, 180, 0]),  # an output name
        ]
        for args, output, rotations in cases:
            with self.subTest(args=args):
                source = next(a for a in args if a.endswith(".pdf"))
                r = RUNNER.run(args, files={source: SAMPLE})
                self.assertEqual(r.status, 0, r.stdout)
                self.assertEqual(r.files[source], SAMPLE)
                self.assertEqual(rotations_of(self, r.files[output]), rotations)

    def test_existing_names_that_begin_with_a_dash(self):
        sep = RUNNER.separator
        files = {"sample.pdf": SAMPLE, "-a.pdf": SAMPLE, "-opts": "sample.pdf /r90\n"}
        cases = [
            (["sample.pdf", "-out", "/r90"], ["-out/sample-r.pdf"]),  # an existing folder
            (["-out" + sep, "sample.pdf", "/r90"], ["-out/sample-r.pdf"]),
            (["-opts"], ["sample-r.pdf"]),                            # an existing option file
            (["." + sep + "-a.pdf", "/r90"], ["-a-r.pdf"]),           # the usual escape
            (["sample.pdf", "-x", "/r90"], ["sample-r.pdf"]),         # names nothing: an ignored switch
        ]
        for args, outputs in cases:
            with self.subTest(args=args):
                r = RUNNER.run(args, files=files, folders=["-out"])
                self.assertEqual(r.status, 0, r.stdout)
                self.assertEqual(created_files(r, files), outputs)

    def test_absolute_folders_and_option_files(self):
        if RUNNER.wine:
            self.skipTest("a leading slash begins a switch on Windows")
        elsewhere = tempfile.mkdtemp(prefix="orvane-abs-")
        try:
            out = os.path.join(elsewhere, "out")
            os.mkdir(out)
            options = os.path.join(elsewhere, "args")
            with open(options, "w") as f:
                f.write("sample.pdf /p2 /r90\n")
            r = RUNNER.run(["sample.pdf", out, "/r90"], files={"sample.pdf": SAMPLE})
            self.assertEqual(r.status, 0, r.stdout)
            self.assertEqual(sorted(r.files), ["sample.pdf"])
            self.assertEqual(os.listdir(out), ["sample-r.pdf"])
            r = RUNNER.run([out + "/", "sample.pdf", "/r90"], files={"sample.pdf": SAMPLE})
            self.assertEqual(r.status, 0, r.stdout)
            r = RUNNER.run([options], files={"sample.pdf": SAMPLE})
            self.assertEqual(r.status, 0, r.stdout)
            self.assertEqual(rotations_of(self, r.files["sample-r.pdf"]), [0, 180, 0])
        finally:
            shutil.rmtree(elsewhere, ignore_errors=True)

    def test_help_and_version(self):
        cases = [
            (["--help"], False, HELP_EN),
            (["-h"], False, HELP_EN),
            (["/?"], False, HELP_EN),
            (["/?"], True, HELP_JA),
            (["/jp", "--help"], False, HELP_JA),
            (["sample.pdf", "/r90", "-h"], False, HELP_EN),  # nothing is rotated
            (["--version"], False, "*** OrvaneC Ver 0.80\n"),
            (["/n", "--version"], True, "*** OrvaneC Ver 0.80\n"),
        ]
        for args, japanese, text in cases:
            with self.subTest(args=args, japanese=japanese):
                r = RUNNER.run(args, files={"sample.pdf": SAMPLE}, japanese=japanese)
                self.assertEqual((r.status, r.stdout), (0, RUNNER.expected(text)))
                self.assertEqual(sorted(r.files), ["sample.pdf"])

    def test_long_options_are_refused(self):
        cases = [
            ["sample.pdf", "--pages=2", "/r90"],
            ["sample.pdf", "/r90", "--"],
            ["sample.pdf", "--r90", "/r90"],
            ["opts"],  # from an option file as well
        ]
        for args in cases:
            with self.subTest(args=args):
                r = RUNNER.run(args, files={"sample.pdf": SAMPLE, "opts": "sample.pdf --pages=2 /r90"})
                subject = args[1] if len(args) > 1 and args[1].startswith("--") else "--" if "--" in args else "--pages=2"
                self.assertEqual((r.status, r.stdout), (1, RUNNER.expected(failure(1, subject, "unknown option"))))
                self.assertEqual(sorted(r.files), ["opts", "sample.pdf"])


class SourcesOfARun(unittest.TestCase):
    def test_an_output_never_replaces_another_source(self):
        cases = [
            # args, sources, run status, refused (output as printed), sources replaced by their own output
            (["*.pdf", "/r90"], ["a.pdf", "a-r.pdf"], 9, ["a-r.pdf"], []),
            (["*.pdf", "a.pdf", "/r90"], ["a.pdf", "b.pdf"], 9, ["a.pdf"], ["a.pdf"]),
            (["*.pdf", "*.pdf", "/r90"], ["a.pdf", "b.pdf"], 0, [], ["a.pdf", "b.pdf"]),
            (["a.pdf", "a.pdf", "/r90"], ["a.pdf"], 0, [], ["a.pdf"]),
        ]
        for args, sources, status, refused, replaced in cases:
            with self.subTest(args=args):
                r = RUNNER.run(args, files={name: SAMPLE for name in sources})
                self.assertEqual(r.status, status, r.stdout)
                for output in refused:
                    self.assertIn(RUNNER.expected("Created File Name:\n%s\nX Can't Write File\n" % output), r.stdout)
                for name in sources:
                    if name in replaced:
                        self.assertEqual(rotations_of(self, r.files[name]), [90, 180, 90])
                    else:
                        self.assertEqual(r.files[name], SAMPLE, name)
                # nothing else is left but the outputs of the sources that were not refused
                others = sorted(n for n in r.files if n not in sources)
                self.assertEqual(others, ["a-r-r.pdf"] if args[0] == "*.pdf" and len(args) == 2 else [])

    def test_matches_in_name_order(self):
        names = ["m2.pdf", "Z.pdf", "m10.pdf", "a.pdf", "_x.pdf", "-y.pdf", "0.pdf", "m1.pdf", "q.pdf", "c.pdf",
                 "~t.pdf", "k.pdf", "e.pdf", "w.pdf", "g.pdf", "s.pdf"]
        r = RUNNER.run(["*.pdf", "/r0"], files={name: SAMPLE for name in names})
        self.assertEqual(r.status, 0, r.stdout)
        self.assertEqual(source_lines(r), [r.path(name) for name in sorted(names)])


def with_document_id(pdf, first):
    """The sample with an /ID whose first string is first (hex digits): a
    document of its own."""
    return pdf.replace(b"/Info 10 0 R >>", b"/Info 10 0 R /ID [<%s> <%s>] >>" % (first, first))


class ShellHabits(unittest.TestCase):
    """The command line as a shell hands it over: no file is lost to a slip,
    and every failure and doubtful choice says what and why."""

    def test_no_existing_file_is_lost_to_an_unquoted_wildcard(self):
        one, other = with_document_id(SAMPLE, b"AA"), with_document_id(SAMPLE, b"BB")
        folder = tempfile.mkdtemp(prefix="orvane-cli-")
        self.addCleanup(shutil.rmtree, folder, True)

        def run(*args):
            return RUNNER.run_in(folder, list(args))

        def content(name):
            with open(os.path.join(folder, name), "rb") as f:
                return f.read()

        for name, data in (("a.pdf", one), ("b.pdf", SAMPLE), ("c.pdf", other)):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        # "OrvaneC *.pdf /r90" without quotes: a.pdf b.pdf c.pdf
        for args in (["a.pdf", "b.pdf", "/r90"], ["a.pdf", "b.pdf", "c.pdf", "/r90"]):
            r = run(*args)
            self.assertEqual(r.stdout, RUNNER.expected(failure(1, "b.pdf", "existing")))
            self.assertEqual((content("a.pdf"), content("b.pdf")), (one, SAMPLE))
        # a new output, then the same command again over it, also with another angle
        self.assertEqual(run("a.pdf", "out.pdf", "/r90").status, 0)
        self.assertEqual(run("a.pdf", "out.pdf", "/r180").status, 0)
        self.assertEqual(rotations_of(self, content("out.pdf")), [180, 270, 180])
        # an output of this tool from another document is not an earlier output of this one
        r = run("c.pdf", "out.pdf", "/r90")
        self.assertEqual(r.stdout, RUNNER.expected(failure(1, "out.pdf", "existing")))
        self.assertEqual(rotations_of(self, content("out.pdf")), [180, 270, 180])
        # nor is a source without /ID the document of a.pdf's output, or the source an output of it
        self.assertEqual(run("b.pdf", "out.pdf", "/r90").status, 1)
        self.assertEqual(run("out.pdf", "a.pdf", "/r90").status, 1)
        self.assertEqual(content("a.pdf"), one)
        # of two outputs of one document the older is no output of the newer: "*-r*.pdf" unquoted
        older = RUNNER.run_in(folder, ["out.pdf", "out-r.pdf", "/r90"], env={"SOURCE_DATE_EPOCH": "2000000000"})
        self.assertEqual(older.status, 0)
        r = RUNNER.run_in(folder, ["out-r.pdf", "out.pdf", "/r90"], env={"SOURCE_DATE_EPOCH": "2000000001"})
        self.assertEqual(r.stdout, RUNNER.expected(failure(1, "out.pdf", "existing")))
        self.assertEqual(rotations_of(self, content("out.pdf")), [180, 270, 180])

    def test_no_output_replaces_the_source_or_another_output_by_its_pattern(self):
        scans = {"scan001.pdf": SAMPLE, "scan002.pdf": SAMPLE, "scan003.pdf": SAMPLE}
        # "*-done.pdf" keeps the source's characters from the star on: four.pdf itself
        r = RUNNER.run(["four.pdf", "*-done.pdf", "/r90"], files={"four.pdf": SAMPLE})
        self.assertEqual((r.status, r.files), (9, {"four.pdf": SAMPLE}))
        self.assertIn(RUNNER.expected("X Can't Write File\n" + reason("four.pdf", "gives source")), r.stdout)
        r = RUNNER.run(["scan*.pdf", "turned-*.pdf", "/r90"], files=scans)
        self.assertEqual(r.status, 9)
        self.assertEqual(created_files(r, scans), ["turned-.pdf"])
        self.assertEqual(r.stdout.count(RUNNER.expected(reason("turned-.pdf", "same output"))), 2)
        self.assertEqual(rotations_of(self, r.files["turned-.pdf"]), [90, 180, 90])
        # the source name itself as the output replaces each source, as before
        r = RUNNER.run(["scan00?.pdf", "scan00?.pdf", "/r90"], files=scans)
        self.assertEqual((r.status, sorted(r.files)), (0, sorted(scans)))
        self.assertEqual(rotations_of(self, r.files["scan002.pdf"]), [90, 180, 90])

    def test_angles_as_other_tools_write_them(self):
        env = {"SOURCE_DATE_EPOCH": "0"}
        outputs = {}
        for angle in ("/r-90", "-r-90", "/r270", "/r+90", "/r90"):
            r = RUNNER.run(["a.pdf", angle], files={"a.pdf": SAMPLE}, env=env)
            self.assertEqual(r.status, 0, r.stdout)
            outputs[angle] = r.files["a-r.pdf"]
        self.assertEqual({outputs["/r-90"], outputs["-r-90"]}, {outputs["/r270"]})
        self.assertEqual(outputs["/r+90"], outputs["/r90"])
        self.assertEqual(rotations_of(self, outputs["/r-90"]), [270, 0, 270])

    def test_page_lists_that_choose_nothing_are_warned_of(self):
        cases = [
            # the sample has three pages
            (["/p9", "/r90"], [warning("/p9", "chooses none")]),
            (["/p0", "/r90"], [warning("/p0", "page zero"), warning("/p0", "chooses none")]),
            (["/p4-", "/r90", "/p1", "/r90"], [warning("/p4-", "chooses none")]),
            (["/p3-2", "/r90"], [warning("/p3-2", "reversed")]),
            (["/p1,9", "/r90"], []),
            # words, pages from the end and ranges kept to a word's pages alike
            (["/p4-9:landscape", "/r90"], [warning("/p4-9:landscape", "chooses none")]),
            (["/p10-:odd", "/r90"], [warning("/p10-:odd", "chooses none")]),
            (["/p3:even,r4", "/r90"], [warning("/p3:even,r4", "chooses none")]),
            (["/p2-3:odd", "/r90"], []),
            (["/podd,0", "/r90"], [warning("/podd,0", "page zero")]),
            (["/pr1-r3", "/r90"], [warning("/pr1-r3", "reversed")]),
        ]
        for args, warnings in cases:
            with self.subTest(args=args):
                r = RUNNER.run(["a.pdf"] + args, files={"a.pdf": SAMPLE})
                self.assertEqual(r.status, 0)
                text = r.stdout.decode("cp932" if RUNNER.wine else "utf-8").replace("\r\n", "\n")
                self.assertEqual([line + "\n" for line in text.splitlines() if line.startswith("Warning")], warnings)
                self.assertTrue(text.endswith(final(0)), text)
        r = RUNNER.run(["a.pdf", "/p9", "/r90"], files={"a.pdf": SAMPLE}, japanese=True)
        self.assertIn(RUNNER.expected(warning("/p9", "chooses none", True)), r.stdout)

    def test_reasons_of_files_that_fail(self):
        # an output whose folder is missing; "nosuch.txt", an option file or a folder, names nothing
        sep = RUNNER.separator
        r = RUNNER.run(["a.pdf", "nodir" + sep + "out.pdf", "/r90"], files={"a.pdf": SAMPLE})
        self.assertEqual(r.status, 9)
        self.assertIn(RUNNER.expected("X Can't Write File\n" + reason("nodir" + sep + "out.pdf", "no such folder")),
                      r.stdout)
        r = RUNNER.run(["nosuch.txt", "a.pdf", "/r90"], files={"a.pdf": SAMPLE})
        self.assertEqual((r.status, r.stdout), (4, RUNNER.expected(failure(4, "nosuch.txt", "no such file"))))
        if not RUNNER.wine and os.geteuid() != 0:
            r = RUNNER.run(["a.pdf", "/r90"], files={"a.pdf": SAMPLE}, setup=lambda f: os.chmod(f + "/a.pdf", 0))
            self.assertIn(RUNNER.expected(reason(r.path("a.pdf"), "denied")), r.stdout)
        files = {"x.pdf": b"just text\n", "y.pdf": b"%PDF-1.4\nnothing\n"}
        for name, key in (("x.pdf", "not pdf"), ("y.pdf", "structure")):
            for japanese in (False, True):
                with self.subTest(name=name, japanese=japanese):
                    r = RUNNER.run([name, "/r90"], files=files, japanese=japanese)
                    self.assertEqual(r.status, 10)
                    self.assertIn(RUNNER.expected(reason(r.path(name), key, japanese) + final(10, japanese)),
                                  r.stdout)

    def test_errors_go_to_standard_error(self):
        if RUNNER.wine:
            self.skipTest("the Windows console is one stream")
        r = RUNNER.run(["a.pdf", "b.pdf", "/r90"], files={"a.pdf": SAMPLE, "b.pdf": b"%PDF-1.4\n"}, split=True)
        self.assertEqual((r.status, r.stdout, r.stderr), (1, b"", failure(1, "b.pdf", "existing").encode()))
        r = RUNNER.run(["*.pdf", "/p9", "/r90"], files={"a.pdf": SAMPLE, "b.pdf": b"%PDF-1.4\n"}, split=True)
        self.assertEqual(r.status, 10)
        self.assertEqual(r.stdout.decode(), "".join(
            "Source File Name:\n%s\nCreated File Name:\n%s-r.pdf\n" % (r.path(n + ".pdf"), n) + progress
            for n, progress in (("a", "**********\n\n"), ("b", ""))))
        self.assertEqual(r.stderr.decode(), warning("/p9", "chooses none") + "X Error\n" +
                         reason(r.path("b.pdf"), "structure") + final(10))
        r = RUNNER.run(["a.pdf", "/r90"], files={"a.pdf": SAMPLE}, split=True)
        self.assertEqual((r.status, r.stderr), (0, b""))
        self.assertTrue(r.stdout.endswith(b"\nCompleted\n"))

    def test_a_dash_is_standard_input_and_output(self):
        if RUNNER.wine:
            self.skipTest("standard streams as files are a POSIX habit")
        env = {"SOURCE_DATE_EPOCH": "0"}
        rotated = RUNNER.run(["a.pdf", "/r90"], files={"a.pdf": SAMPLE}, env=env).files["a-r.pdf"]
        # a filter: the PDF alone on standard output, the report on standard error
        r = RUNNER.run(["-", "-", "/r90"], stdin=SAMPLE, split=True, env=env)
        self.assertEqual((r.status, r.stdout, r.files), (0, rotated, {}))
        self.assertEqual(r.stderr, b"Source File Name:\n-\nCreated File Name:\n-\n**********\n\n\nCompleted\n")
        r = RUNNER.run(["a.pdf", "-", "/r90"], files={"a.pdf": SAMPLE}, split=True, env=env)
        self.assertEqual((r.status, r.stdout, sorted(r.files)), (0, rotated, ["a.pdf"]))
        r = RUNNER.run(["-", "out.pdf", "/r90"], stdin=SAMPLE, env=env)
        self.assertEqual((r.status, r.files), (0, {"out.pdf": rotated}))
        # standard input has no name to make an output's of
        for args in (["-", "/r90"], ["-", "*-r.pdf", "/r90"], ["-", "dir", "/r90"]):
            r = RUNNER.run(args, stdin=SAMPLE, folders=["dir"])
            self.assertEqual((r.status, r.stdout), (1, failure(1, "-", "stdin output").encode()))
        # one output for standard output; what is not a PDF fails as a file would
        r = RUNNER.run(["*.pdf", "-", "/r90"], files={"a.pdf": SAMPLE, "b.pdf": SAMPLE}, split=True)
        self.assertEqual((r.status, r.stdout.count(b"%%EOF")), (9, 1))
        self.assertIn(reason("-", "same output").encode(), r.stderr)
        r = RUNNER.run(["-", "-", "/r90"], stdin=b"no PDF", split=True)
        self.assertEqual((r.status, r.stdout), (10, b""))
        self.assertIn(reason("-", "not pdf").encode(), r.stderr)

    def test_a_missing_absolute_folder_ends_with_4(self):
        if RUNNER.wine:
            self.skipTest("a text that begins with a slash is a switch on Windows")
        for folder in ("/no/such/folder", "/no/such/folder/"):
            r = RUNNER.run(["a.pdf", folder, "/r90"], files={"a.pdf": SAMPLE})
            self.assertEqual((r.status, r.stdout), (4, RUNNER.expected(failure(4, folder, "no such file"))))
            self.assertEqual(r.files, {"a.pdf": SAMPLE})

    def test_texts_in_the_plain_c_locale(self):
        if RUNNER.wine:
            self.skipTest("the Windows console takes code page bytes")
        for env in ({"LC_ALL": ""}, {"LC_ALL": "", "LANG": "C"}, {"LC_ALL": "POSIX"}):
            with self.subTest(env=env):
                r = RUNNER.run(["/jp"], env=env)
                self.assertEqual(r.stdout, USAGE_JA.encode("utf-8"))
                r = RUNNER.run([], env=env)
                self.assertEqual(r.stdout, USAGE_EN.encode("utf-8"))
                r = RUNNER.run(["/jp", "nosuch.pdf", "/r90"], env=env)
                self.assertEqual(r.stdout, failure(3, "nosuch.pdf", "no such file", True).encode("utf-8"))


def page_rotations(path):
    text = subprocess.run(["pdfinfo", "-f", "1", "-l", "1000", path], stdout=subprocess.PIPE, text=True).stdout
    return [int(m) for m in re.findall(r"^Page +\d+ rot: +(\d+)", text, re.M)]


def japanese_utf8_locale():
    """A Japanese UTF-8 locale, under which Wine shows Japanese file names of
    the host as code page 932 (ja_JP.SJIS gives the language and code page,
    but not the names)."""
    try:
        names = subprocess.run(["locale", "-a"], stdout=subprocess.PIPE, text=True).stdout.split()
    except OSError:
        return None
    for name in names:
        if name.lower() in ("ja_jp.utf8", "ja_jp.utf-8"):
            return name
    return None


class Paths(unittest.TestCase):
    """Two-byte characters whose second byte is a backslash, names longer
    than 259 characters, and the platform's wildcard matching."""

    def test_second_byte_backslash(self):
        # "表" is 0x95 0x5C in Shift-JIS: the name part must keep it whole
        if RUNNER.wine:
            locale = japanese_utf8_locale()
            if not locale:
                self.skipTest("no Japanese UTF-8 locale for Wine's file names")
            name, env = "表a.pdf", {"LC_ALL": locale}
            created = "out/表a-r.pdf"
        else:
            name, env = b"\x95\\a.pdf", {"LC_ALL": "ja_JP.SJIS"}  # raw Shift-JIS names
            created = os.fsdecode(b"out/\x95\\a-r.pdf")
        r = RUNNER.run([name, "out", "/r90"], files={name: SAMPLE}, folders=["out"], env=env)
        self.assertEqual(r.status, 0, r.stdout)
        self.assertIn(created, r.files)
        self.assertIn(b"\x95\\a-r.pdf\r\n" if RUNNER.wine else b"\x95\\a-r.pdf\n", r.stdout)
        # the texts come as they are under a Shift-JIS locale
        ending = RUNNER.expected(final(0, True)) if RUNNER.wine else final(0, True).encode("cp932")
        self.assertTrue(r.stdout.endswith(ending), r.stdout)

    def test_long_names(self):
        folder_name = "d" * 150
        stem = "e" * 150
        relative = folder_name + RUNNER.separator + stem + ".pdf"
        r = RUNNER.run([relative, "/r90"], files={folder_name + "/" + stem + ".pdf": SAMPLE})
        if RUNNER.wine:
            # longer than the 259 characters Windows paths can have
            self.assertEqual((r.status, r.stdout), (1, RUNNER.expected(failure(1, relative, "too long"))))
        else:
            # taken, and the default name cut to 252 characters before "-r.pdf"
            self.assertEqual(r.status, 0, r.stdout)
            cut = (folder_name + "/" + stem)[:252] + "-r.pdf"
            self.assertIn(cut, r.files)

    def windows_japanese_locale(self):
        """The Japanese UTF-8 locale Wine's file names need, for a case that
        only the Windows side has."""
        if not RUNNER.wine:
            self.skipTest("POSIX counts bytes (test_utf8_cut_keeps_whole_characters)")
        locale = japanese_utf8_locale()
        if not locale:
            self.skipTest("no Japanese UTF-8 locale for Wine's file names")
        return locale

    def test_windows_limit_counts_characters(self):
        # two bytes each in code page 932: within 259 characters, past 259 bytes
        locale = self.windows_japanese_locale()
        env = {"LC_ALL": locale}
        # the scratch folder's full path and its separator
        base = len(RUNNER.tool_path(os.path.join(tempfile.gettempdir(), "orvane-cli-" + "x" * 8))) + 1
        folders = ["日" * 80, "本" * 80]
        cases = [
            # 186 characters typed, over 390 bytes in full
            (folders + ["語" * 20], None, 0, "語" * 20 + "-r.pdf"),
            # an output name there, "?" taking the source's first character
            (folders + ["語" * 20], "?x.pdf", 0, "語x.pdf"),
            # typed within 259 characters, but not its full path
            (folders + ["語" * (260 - 166 - base)], None, 10, None),
            # 267 characters typed
            (folders + ["語" * 80, "x" * 20], None, 1, None),
        ]
        for parts, output, status, created in cases:
            relative = "/".join(parts) + ".pdf"
            args = [RUNNER.separator.join(parts) + ".pdf", "/r90"]
            if output:
                args.insert(1, RUNNER.separator.join(folders + [output]))
            with self.subTest(characters=len(args[0]), output=output):
                r = RUNNER.run(args, files={relative: SAMPLE}, env=env)
                self.assertEqual(r.status, status, r.stdout)
                made = sorted(n for n in r.files if n != relative and not n.endswith("/"))
                self.assertEqual(made, ["/".join(folders + [created])] if created else [])
                if created:
                    shown = RUNNER.separator.join(folders + [created])
                    self.assertIn(b"\r\n" + shown.encode("cp932") + b"\r\n", r.stdout)
                    self.assertGreater(len(r.path(made[0]).encode("cp932")), 259)

    def test_windows_default_name_cut_counts_characters(self):
        # a source typed in full, 257 to 259 characters: its stem of 253 stays,
        # longer ones are cut to 252 characters, never inside a two-byte one
        locale = self.windows_japanese_locale()
        for extra in (0, 1, 2):
            folder = tempfile.mkdtemp(prefix="orvane-cli-")
            try:
                inner = os.path.join(folder, "日" * 80, "本" * 80)
                os.makedirs(inner)
                prefix = RUNNER.tool_path(inner) + "\\"
                name = "a" + "語" * (257 + extra - len(prefix) - 5)
                source = os.path.join(inner, name + ".pdf")
                with open(source, "wb") as f:
                    f.write(SAMPLE)
                typed = prefix + name + ".pdf"
                self.assertEqual(len(typed), 257 + extra)
                with self.subTest(characters=len(typed)):
                    r = RUNNER.run_in(folder, [typed, "/r90"], env={"LC_ALL": locale})
                    self.assertEqual(r.status, 0, r.stdout)
                    kept = len(prefix + name) if extra == 0 else 252
                    created = (prefix + name)[:kept] + "-r.pdf"
                    self.assertIn(b"\r\n" + created.encode("cp932") + b"\r\n", r.stdout)
                    self.assertEqual(sorted(os.listdir(inner)),
                                     sorted({name + ".pdf", name[:kept - len(prefix)] + "-r.pdf"}))
            finally:
                shutil.rmtree(folder, ignore_errors=True)

    def test_full_path_beyond_the_platform_ends_the_file(self):
        name = "n" * 236 + ".pdf"
        r = RUNNER.run(["*.pdf", "/r90"], files={name: SAMPLE, "a.pdf": SAMPLE})
        full_length = len(r.path(name))
        if RUNNER.wine and full_length > 259:
            self.assertEqual(r.status, 10)
            self.assertIn(RUNNER.expected("\nX Error\n"), r.stdout)
            self.assertIn("a-r.pdf", r.files)  # the other file is still rotated
            self.assertEqual(len([n for n in r.files if n.startswith("n")]), 1)
        else:
            self.assertEqual(r.status, 0, r.stdout)

    def test_drive_relative_source(self):
        # "C:x.pdf" is x.pdf in drive C's current folder (its root here), not beside the current folder
        if not RUNNER.wine:
            self.skipTest("drive prefixes exist on Windows only")
        drive_c = os.path.join(RUNNER.wineprefix, "drive_c")
        source = os.path.join(drive_c, "orvane-drive.pdf")
        created = os.path.join(drive_c, "orvane-drive-r.pdf")
        with open(source, "wb") as f:
            f.write(SAMPLE)
        try:
            r = RUNNER.run(["C:orvane-drive.pdf", "/r90"], files={"orvane-drive.pdf": b"not this one"})
            self.assertEqual(r.status, 0, r.stdout)
            self.assertIn(RUNNER.expected("C:\\orvane-drive.pdf\nCreated File Name:\nC:orvane-drive-r.pdf\n"),
                          r.stdout)
            self.assertTrue(os.path.exists(created))
            self.assertEqual(sorted(r.files), ["orvane-drive.pdf"])
        finally:
            for path in (source, created):
                if os.path.exists(path):
                    os.unlink(path)

    def test_utf8_names_are_characters(self):
        if RUNNER.wine:
            self.skipTest("test_names_beyond_the_code_page")
        name = "日本語.pdf"
        cases = [
            (["???.pdf", "/r90"], {}, 0, "日本語-r.pdf"),
            (["?本?.pdf", "/r90"], {}, 0, "日本語-r.pdf"),
            (["???.pdf", "/r90"], {"LC_ALL": "C"}, 0, "日本語-r.pdf"),
            (["?.pdf", "/r90"], {}, 3, None),
            (["*語.pdf", "/r90"], {}, 0, "日本語-r.pdf"),
            ([name, "?_x.pdf", "/r90"], {}, 0, "日_x.pdf"),
            ([name, "x*.pdf", "/r90"], {}, 0, "x本語.pdf"),
        ]
        for args, env, status, created in cases:
            with self.subTest(args=args, env=env):
                r = RUNNER.run(args, files={name: SAMPLE}, env=env)
                self.assertEqual(r.status, status, r.stdout)
                self.assertEqual(sorted(r.files), sorted({name, created or name}))

    def test_names_beyond_the_code_page(self):
        # Cyrillic, Polish and Japanese names on an English system (code page
        # 1252 under Wine): each name whole, a "?" or "*" only where typed
        files = {"Отчёt 2024.pdf": SAMPLE, "Plain 2024.pdf": SAMPLE, "Łódź.pdf": SAMPLE, "日本.pdf": SAMPLE}
        cases = [
            (["Отчёt 2024.pdf", "/r90"], 0, ["Отчёt 2024-r.pdf"]),
            (["Отч*.pdf", "/r90"], 0, ["Отчёt 2024-r.pdf"]),
            (["Łódź.pdf", "?x.pdf", "/r90"], 0, ["Łx.pdf"]),
            (["日本.pdf", "/r90"], 0, ["日本-r.pdf"]),
            (["Отчёт.pdf", "/r90"], 3, []),
        ]
        # Wine takes the host's names in the locale's character set, C.UTF-8 being the one at hand
        env = {"LC_ALL": "C.UTF-8"} if RUNNER.wine else None
        for args, status, created in cases:
            with self.subTest(args=args):
                r = RUNNER.run(args, files=files, env=env)
                self.assertEqual(r.status, status, r.stdout)
                self.assertEqual(sorted(set(r.files) - set(files)), created)
                if created and RUNNER.wine:
                    # a path that the code page can't spell goes out as UTF-8
                    self.assertIn(b"\n" + created[0].encode("utf-8") + b"\r\n", r.stdout)
        # an option file without a byte order mark is in the code page, one with it in UTF-8
        r = RUNNER.run(["opts"], files=dict(files, opts="\ufeff\"Отчёt 2024.pdf\" /r90".encode("utf-8")), env=env)
        self.assertEqual((r.status, sorted(set(r.files) - set(files) - {"opts"})), (0, ["Отчёt 2024-r.pdf"]))
        if RUNNER.wine:
            r = RUNNER.run(["opts"], files=dict(files, opts="\"Łódź.pdf\" /r90".encode("cp1250")), env=env)
            self.assertEqual(r.status, 3, "a code page 1250 name read in code page 1252 names nothing")
            r = RUNNER.run(["opts"], files={"caf\xe9.pdf": SAMPLE, "opts": "caf\xe9.pdf /r90".encode("cp1252")},
                           env=env)
            self.assertEqual((r.status, "caf\xe9-r.pdf" in r.files), (0, True))

    def test_bytes_of_no_utf8_character_count_one_each(self):
        if RUNNER.wine:
            self.skipTest("Windows paths are code page texts")
        # the lead byte of a three-byte character, cut short by the extension
        cases = [(["??.pdf", "/r90"], 0), (["?.pdf", "/r90"], 3), (["*\udce6\udc97.pdf", "/r90"], 0)]
        for args, status in cases:
            with self.subTest(args=args):
                r = RUNNER.run(args, files={b"\xe6\x97.pdf": SAMPLE})
                self.assertEqual(r.status, status, r.stdout)

    def test_utf8_cut_keeps_whole_characters(self):
        if RUNNER.wine:
            self.skipTest("Windows paths are code page texts")
        # 23 bytes of folder, then three-byte characters: byte 252 falls inside the 77th
        source = "d" * 22 + "/" + "日" * 80 + ".pdf"
        r = RUNNER.run([source, "/r90"], files={source: SAMPLE})
        self.assertEqual(r.status, 0, r.stdout)
        self.assertIn("d" * 22 + "/" + "日" * 76 + "-r.pdf", r.files)

    def test_wildcards_follow_the_platform(self):
        r = RUNNER.run(["*.pdf", "/r90"], files={"A.PDF": SAMPLE})
        if RUNNER.wine:
            self.assertEqual(r.status, 0)
            self.assertIn("A-r.pdf", r.files)
        else:
            self.assertEqual(r.status, 3)  # case-sensitive, like the shell


def main():
    global RUNNER, SAMPLE
    RUNNER, rest = ToolRunner.from_args()
    SAMPLE = read_sample()
    run_tests(RUNNER, rest)


if __name__ == "__main__":
    main()
