#!/usr/bin/env python3
"""Drives Orvane under Wine on an Xvfb screen, as a user would.

Each scenario gets a folder of its own holding the front end (the test build,
installed as Orvane.exe), a tool (the real OrvaneC.exe, the stub of this
folder, or none) and its fixtures; automate.exe then runs a script of steps
against the program, and the files left behind are checked from here.
Screenshots are requested by the script and taken here with ImageMagick.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pdf_fixtures  # noqa: E402

TEXTS = {
    'en': {
        'completed': 'Completed',
        'bad_parameter': 'Bad Parameter',
        'cant_find_pdf': "Can't Find PDF File\\n\\n",
        'cant_find_tool': "Can't Find OrvaneC.exe",
        'break': 'Break',
        'error': 'Error',
        'not_pdf_some': 'Some Files are not PDF',
        'cant_read_some': "Can't Read Some Source PDF Files",
        'page_range_all': 'This Page Range is Applied for All Files',
        'one_file': 'You can drag One File',
        'not_pdf_file': 'Not PDF File',
        'help_missing': 'Help File Not Found',
        'about': 'Orvane Ver 0.80\\n\\nRotate PDF Pages\\n32-bit',
        'empty_file_box': 'Name a PDF File first: type it, choose it with Ref or drop it onto the window',
        'first_after_last': 'The first page comes after the last page',
        'nothing_turned': 'No page was turned: the file has %d pages',
        'replace': 'The created file already exists. Replace it?\\n\\n',
        'encrypted_question': 'This PDF File is encrypted. Rotate it keeping its encryption?\\n\\n',
        'encrypted_single': 'Source PDF File is Encrypted',
        'cant_read_single': "Can't Read Source PDF File",
        'upright_counts': '%d pages turned upright; %d pages left as they were because their text does not tell which way is up',
        'not_a_pdf': 'The file is not a PDF File',
        'build': '32-bit',
        'too_large': 'The file is too large for the 32-bit Orvane: use the 64-bit Orvane',
        'creating': 'Creating File',
        'switch': '/us',
    },
    'ja': {
        'completed': '操作完了',
        'bad_parameter': '引数の記述に誤りがあります',
        'cant_find_pdf': 'ファイルが見つかりません\\n\\n',
        'cant_find_tool': 'OrvaneC.exe が見つかりません',
        'break': '操作が中断されました',
        'error': 'エラー',
        'not_pdf_some': 'PDFでないファイルがあります',
        'cant_read_some': '元のPDFファイル中に読み取れないファイルがありました',
        'page_range_all': 'このページ指定がすべてのファイルに適用されます',
        'one_file': 'ドラッグできるファイルは一つです',
        'not_pdf_file': 'PDFファイルではありません',
        'help_missing': 'ヘルプファイルの起動に失敗しました',
        'about': 'Orvane Ver 0.80\\n\\nPDFファイルのページを回転します\\n32ビット版',
        'empty_file_box': 'PDFファイルを指定してください（入力、参照、またはウィンドウへのドロップ）',
        'first_after_last': '開始ページが終了ページより後になっています',
        'nothing_turned': '回転したページはありません（このファイルは %d ページです）',
        'replace': '作成ファイルが既にあります。置き換えますか？\\n\\n',
        'encrypted_question': 'このPDFファイルは暗号化されています。暗号化を保ったまま回転しますか？\\n\\n',
        'encrypted_single': 'ファイルが暗号化されています',
        'cant_read_single': 'ファイルが読み取れません',
        'upright_counts': '%d ページを正立に回転しました。%d ページは文字の向きが判定できないため、そのままにしました',
        'not_a_pdf': 'このファイルはPDFファイルではありません',
        'build': '32ビット版',
        'too_large': '32ビット版のOrvaneには大きすぎるファイルです。64ビット版のOrvaneを使ってください',
        'creating': 'ファイル作成中',
        'switch': '',
    },
}

# control and command ids of the main dialog
REF, EXIT, ROTATE, HELP, ABOUT = 1000, 1010, 1020, 1030, 1040
FILE_BOX, FIRST_PAGE, LAST_PAGE = 2000, 2020, 2030
ANGLE_90, ANGLE_180, ANGLE_270, UPRIGHT, DRAG_MODE, PAGE_CHOICE = 2040, 2050, 2060, 2065, 2070, 2080

BAR_COLOURS = [(200, 170, 130), (130, 200, 170), (170, 130, 200),
               (200, 130, 170), (170, 200, 130), (130, 170, 200)]


def windows_path(path, unix_charset='utf-8'):
    """The path as Wine shows it on drive Z:, which decodes Unix names in the
    character set of the locale it runs in."""
    unix = os.fsencode(os.path.abspath(path))
    return 'Z:' + unix.decode(unix_charset).replace('/', '\\')


def unix_name(name, unix_charset):
    """The Unix file name under which Wine shows the Windows name."""
    return os.fsdecode(name.encode(unix_charset))


class ScenarioFailure(Exception):
    pass


class Screen:
    """An Xvfb screen of its own and a fresh Wine prefix in one temporary folder."""

    def __init__(self, root, language):
        self.root = root
        self.language = language
        self.prefix = os.path.join(root, 'prefix')
        self.xvfb = None
        self.display = None

    def env(self, locale=None):
        env = dict(os.environ)
        env.update(WINEPREFIX=self.prefix, WINEDEBUG='-all', DISPLAY=self.display,
                   WINEDLLOVERRIDES='mscoree,mshtml=')
        env.pop('WAYLAND_DISPLAY', None)
        if locale:
            env['LC_ALL'] = locale
        elif self.language == 'ja':
            env['LC_ALL'] = 'ja_JP.SJIS'
        else:
            env['LC_ALL'] = 'C.UTF-8'
            env['LANG'] = 'en_US.UTF-8'
        return env

    def start(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ['Xvfb', '-displayfd', str(write_end), '-screen', '0', '1024x768x24', '-nolisten', 'tcp'],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b''
        while not number.endswith(b'\n'):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise RuntimeError('Xvfb did not start')
            number += chunk
        os.close(read_end)
        self.display = ':' + number.decode().strip()
        env = self.env()
        env['LC_ALL'] = 'C.UTF-8'
        subprocess.run(['wineboot', '-i'], env=env, check=True, timeout=300,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # a virtual desktop gives the windows frames and captions, and the
        # Japanese dialog font and the menu font real glyphs
        registry = '\r\n'.join([
            'Windows Registry Editor Version 5.00', '',
            r'[HKEY_CURRENT_USER\Software\Wine\Explorer]', '"Desktop"="Default"', '',
            r'[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]', '"Default"="1024x768"', '',
            r'[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]',
            '"ＭＳ Ｐゴシック"="IPAPGothic"', '"MS PGothic"="IPAPGothic"', '',
            # help pages "open" by noting their path, so a test sees which page was asked for
            r'[HKEY_CLASSES_ROOT\.htm]', '@="htmlfile"', '',
            r'[HKEY_CLASSES_ROOT\htmlfile\shell\open\command]',
            '@="C:\\\\windows\\\\system32\\\\cmd.exe /c echo %1>C:\\\\help-opened.txt"', ''])
        if self.language == 'ja':
            # the menu font falls back on the Japanese font for the glyphs it lacks
            registry += '\r\n'.join([
                '', r'[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]',
                '"MS UI Gothic"="IPAPGothic"', '"ＭＳ ゴシック"="IPAGothic"', '"MS Gothic"="IPAGothic"',
                '', r'[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink]',
                '"Tahoma"=hex(7):' + ','.join('%02x,%02x' % (b & 0xff, b >> 8) for b in
                                              map(ord, 'ipagp.ttf,IPAPGothic\0\0'))])
        registry += '\r\n\r\n'
        reg_file = os.path.join(self.root, 'setup.reg')
        with open(reg_file, 'wb') as out:
            out.write(b'\xff\xfe' + registry.encode('utf-16-le'))
        subprocess.run(['wine', 'regedit', '/S', windows_path(reg_file)], env=env, check=True,
                       timeout=120, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        marlett = '/usr/share/wine/fonts/marlett.ttf'
        fonts = os.path.join(self.prefix, 'drive_c', 'windows', 'Fonts')
        if os.path.exists(marlett) and os.path.isdir(fonts):
            shutil.copy(marlett, fonts)  # the glyphs of the caption buttons
        subprocess.run(['wineserver', '-w'], env=env, timeout=120)

    def stop(self):
        subprocess.run(['wineserver', '-k'], env=self.env(), timeout=60)
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait(timeout=30)

    def set_dpi(self, dpi):
        """The screen's DPI for the programs started from now on."""
        subprocess.run(['wine', 'reg', 'add', r'HKEY_CURRENT_USER\Control Panel\Desktop', '/v', 'LogPixels',
                        '/t', 'REG_DWORD', '/d', str(dpi), '/f'], env=self.env(), check=True, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def screenshot(self, path):
        subprocess.run(['import', '-display', self.display, '-window', 'root', path],
                       check=True, timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def read_pixels(png):
    """Answers (width, rows of (r, g, b)) of a screenshot."""
    data = subprocess.run(['convert', png, '-depth', '8', 'ppm:-'], check=True,
                          stdout=subprocess.PIPE, timeout=60).stdout
    fields = []
    position = 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        start = position
        while not data[position:position + 1].isspace():
            position += 1
        fields.append(data[start:position])
    position += 1
    width, height = int(fields[1]), int(fields[2])
    pixels = data[position:]
    return width, height, pixels


def pixel(image, x, y):
    width, _, pixels = image
    offset = (y * width + x) * 3
    return tuple(pixels[offset:offset + 3])


class Context:
    """One scenario's folder, its script and the shot handshake."""

    def __init__(self, runner, name, locale=None):
        self.runner = runner
        self.name = name
        # Wine takes Unix file names in the locale's character set; without a
        # system locale for Shift-JIS that is ASCII, so names beyond it need UTF-8
        self.locale = locale
        self.unix_charset = 'utf-8' if locale and locale.endswith('UTF-8') else runner.unix_charset
        self.texts = runner.texts
        self.folder = os.path.join(runner.work, unix_name(name, self.unix_charset))
        os.makedirs(self.folder)
        shutil.copy(runner.args.frontend, os.path.join(self.folder, 'Orvane.exe'))
        self.steps = []
        self.bar_checks = {}
        self.cleanups = []
        # every scenario starts as a user who never ran the program
        shutil.rmtree(os.path.dirname(self.user_ini()), ignore_errors=True)
        for name in self.run_folders():
            shutil.rmtree(name, ignore_errors=True)

    def user_folder(self, *parts):
        """A folder of the Wine user's profile (AppData/Roaming, AppData/Local/Temp, ...)."""
        users = os.path.join(self.runner.screen.prefix, 'drive_c', 'users')
        names = [n for n in sorted(os.listdir(users)) if n != 'Public' and os.path.isdir(os.path.join(users, n))]
        return os.path.join(users, names[0], *parts)

    def user_ini(self):
        """The user's own settings file, %APPDATA%\\Orvane\\Orvane.ini."""
        return self.user_folder('AppData', 'Roaming', 'Orvane', 'Orvane.ini')

    def read_user_ini(self):
        with open(self.user_ini(), 'rb') as source:
            return source.read()

    def temporary_folder(self):
        """The user's temporary folder as Wine sets %TEMP%: users\\<name>\\Temp, in newer prefixes
        AppData\\Local\\Temp."""
        for parts in (('Temp',), ('AppData', 'Local', 'Temp')):
            if os.path.isdir(self.user_folder(*parts)):
                return self.user_folder(*parts)
        return self.user_folder('Temp')

    def run_folders(self):
        """The front ends' run folders in the user's temporary folder."""
        temporary = self.temporary_folder()
        if not os.path.isdir(temporary):
            return []
        return [os.path.join(temporary, n) for n in os.listdir(temporary) if n.startswith('Orvane-run-')]

    def at_dpi(self, dpi):
        """Runs this scenario at another DPI; the next one is back at 96."""
        self.runner.screen.set_dpi(dpi)
        self.cleanups.append(lambda: self.runner.screen.set_dpi(96))

    def path(self, name):
        return os.path.join(self.folder, name)

    def win(self, name=''):
        return windows_path(self.path(name), self.unix_charset).rstrip('\\')

    def install_tool(self, kind):
        source = self.runner.args.tool if kind == 'real' else self.runner.args.stub
        if kind == 'real' and not source:
            raise ScenarioFailure('no real tool given')
        shutil.copy(source, self.path('OrvaneC.exe'))

    def install_help(self):
        for page in ('Help.htm', 'HelpE.htm'):
            shutil.copy(os.path.join(self.runner.args.help_dir, page), self.folder)

    def write(self, name, content):
        with open(self.path(name), 'wb') as out:
            out.write(content if isinstance(content, bytes) else content.encode())

    def step(self, *fields):
        self.steps.append('\t'.join(str(f) for f in fields))

    def start(self, extra=None):
        self.step('start', self.win('Orvane.exe'), self.texts['switch'] if extra is None else extra)

    def shot(self, picture, bars=None, dpi=96):
        """Screenshot named picture; bars = {bar index: colour entry or None for white},
        drawn at the scale of dpi."""
        if bars:
            self.bar_checks[picture] = (bars, dpi)
        self.step('shot', picture)

    def run(self):
        script = self.path('script.txt')
        self.write(script, '\n'.join(self.steps) + '\n')
        automate = self.path('automate.exe')
        shutil.copy(self.runner.args.automate, automate)
        # names relative to the folder: Wine reads its arguments in the locale's character set
        process = subprocess.Popen(['wine', 'automate.exe', 'script.txt'], cwd=self.folder,
                                   env=self.runner.screen.env(self.locale), stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
        output = []
        reader = threading.Thread(target=lambda: output.append(process.stdout.read()))
        reader.start()
        deadline = time.time() + 180
        problem = None
        while process.poll() is None:
            if time.time() > deadline:
                process.kill()
                problem = 'automation timed out'
                break
            request = self.path('shot.req')
            if os.path.exists(request):
                self.answer_shot(request)
            time.sleep(0.05)
        reader.join(timeout=30)
        for name in os.listdir(self.folder):
            if name.startswith('layout-') and name.endswith('.txt'):
                shutil.copy(self.path(name), os.path.join(self.runner.artifacts, '%s-%s' % (self.runner.language, name)))
        text = b''.join(output).decode('utf-8', 'replace').strip()
        if problem or process.returncode != 0:
            raise ScenarioFailure(problem or text or 'automation failed')

    def answer_shot(self, request):
        with open(request) as source:
            lines = source.read().split('\n')
        picture = lines[0].strip()
        origin = [int(v) for v in lines[1].split()] if len(lines) > 1 and lines[1].strip() else [-1, -1]
        time.sleep(0.4)  # let the last repaint reach the screen
        target = os.path.join(self.runner.artifacts, '%s-%s.png' % (self.runner.language, picture))
        result = 'ok'
        try:
            self.runner.screen.screenshot(target)
            checks = self.bar_checks.get(picture)
            if checks:
                result = self.check_bars(target, origin, *checks)
        except Exception as error:  # reported through the script
            result = 'screenshot failed: %s' % error
        with open(self.path('shot.result'), 'w') as out:
            out.write(result + '\n')
        os.remove(request)

    @staticmethod
    def check_bars(png, origin, checks, dpi):
        if origin[0] < 0:
            return 'no progress dialog for the bars'
        image = read_pixels(png)
        x0, y0 = origin

        def scaled(value):  # as MulDiv(value, dpi, 96) rounds
            return (2 * value * dpi + 96) // (2 * 96)
        # the frame's top edge: where the dialog lowered the bars to clear its label
        top = scaled(50)
        while top < scaled(200) and pixel(image, x0 + scaled(20), y0 + top) != (150, 150, 150):
            top += 1
        middle = top + scaled(15)
        frame = pixel(image, x0 + scaled(20), y0 + middle)
        if frame != (150, 150, 150):
            return 'frame pixel %s' % (frame,)
        for bar, entry in sorted(checks.items()):
            want = (255, 255, 255) if entry is None else BAR_COLOURS[entry]
            for x in range(scaled(21 + 3 * bar), scaled(23 + 3 * bar)):
                got = pixel(image, x0 + x, y0 + middle)
                if got != want:
                    return 'bar %d shows %s at x %d, expected %s' % (bar, got, x, want)
            gap = pixel(image, x0 + scaled(23 + 3 * bar), y0 + middle)
            if entry is not None and bar < 99 and gap != (255, 255, 255):  # bar 99 meets the frame
                return 'gap after bar %d shows %s' % (bar, gap)
        return 'ok'

    # checks on the files left behind
    def read(self, name):
        with open(self.path(name), 'rb') as source:
            return source.read()

    def expect(self, condition, message):
        if not condition:
            raise ScenarioFailure(message)

    def opened_help_page(self):
        """The path of the help page last opened through the shell, or None."""
        noted = os.path.join(self.runner.screen.prefix, 'drive_c', 'help-opened.txt')
        if not os.path.exists(noted):
            return None
        with open(noted, 'rb') as source:
            text = source.read().decode('latin-1').strip()
        os.remove(noted)
        return text

    def leftovers(self):
        """Option and stop files beside the program, and run folders left in the temporary folder."""
        names = os.listdir(self.folder)
        return [n for n in names if n.endswith('-TMP') or n == 'stop'] + self.run_folders()

    def stub_log(self):
        if not os.path.exists(self.path('stub-log.txt')):
            return []
        return self.read('stub-log.txt').decode('utf-8', 'replace').splitlines()


class Runner:
    def __init__(self, args, language):
        self.args = args
        self.language = language
        self.work = tempfile.mkdtemp(prefix='orvane-frontend-%s-' % language)
        self.artifacts = os.path.abspath(args.artifacts)
        os.makedirs(self.artifacts, exist_ok=True)
        self.screen = Screen(self.work, language)
        self.unix_charset = 'ascii' if language == 'ja' else 'utf-8'
        # the texts that name the build: the 64-bit programs say so
        import pe_manifest
        self.bits = 64 if pe_manifest.is_64_bit(args.frontend) else 32
        self.texts = {key: text.replace('32', str(self.bits)) if key in ('about', 'build') else text
                      for key, text in TEXTS[language].items()}
        self.failures = []

    def run_path_check(self):
        if self.args.only and 'path_check' not in self.args.only:
            return
        folder = os.path.join(self.work, 'path_check')
        os.makedirs(folder)
        result = subprocess.run(['wine', self.args.path_check], cwd=folder, env=self.screen.env(),
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
        text = result.stdout.decode('utf-8', 'replace').strip()
        if result.returncode == 0:
            print('  ok   %-40s' % 'path_check', flush=True)
        else:
            self.failures.append('path_check')
            print('  FAIL %-40s\n%s' % ('path_check', text), flush=True)

    def scenario(self, name, build, check=None, locale=None):
        if self.args.only and not any(o in name for o in self.args.only):
            return
        started = time.time()
        context = None
        try:
            context = Context(self, name, locale)
            build(context)
            context.run()
            if check:
                check(context)
            print('  ok   %-40s %5.1fs' % (name, time.time() - started), flush=True)
        except ScenarioFailure as failure:
            self.failures.append(name)
            print('  FAIL %-40s %s' % (name, failure), flush=True)
        except Exception:
            self.failures.append(name)
            print('  FAIL %-40s\n%s' % (name, traceback.format_exc()), flush=True)
        finally:
            for cleanup in context.cleanups if context else []:
                cleanup()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--frontend', required=True, help='Orvane_test.exe')
    parser.add_argument('--automate', required=True)
    parser.add_argument('--stub', required=True, help='the stand-in tool')
    parser.add_argument('--tool', help='the real OrvaneC.exe')
    parser.add_argument('--help-dir', required=True)
    parser.add_argument('--path-check', help='the check program of the path helpers, run in Japanese')
    parser.add_argument('--artifacts', required=True)
    parser.add_argument('--language', choices=('en', 'ja'), required=True)
    parser.add_argument('--only', action='append', help='run the scenarios whose name holds this text')
    parser.add_argument('--keep', action='store_true', help='keep the temporary folder')
    args = parser.parse_args()
    if args.tool and not os.path.exists(args.tool):
        args.tool = None
    for name in ('frontend', 'automate', 'stub', 'tool', 'help_dir', 'path_check'):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))

    import scenarios  # noqa: E402  (beside this file)
    runner = Runner(args, args.language)
    print('frontend under Wine, language %s, work folder %s' % (args.language, runner.work), flush=True)
    try:
        runner.screen.start()
        scenarios.run_all(runner)
    finally:
        runner.screen.stop()
        if not args.keep:
            shutil.rmtree(runner.work, ignore_errors=True)
    if runner.failures:
        print('%d scenario(s) failed: %s' % (len(runner.failures), ', '.join(runner.failures)))
        return 1
    print('all scenarios passed; screenshots in %s' % runner.artifacts)
    return 0


if __name__ == '__main__':
    sys.exit(main())
