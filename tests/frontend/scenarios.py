"""The scenarios of the front end's Wine runs, driven by run_frontend_tests.py."""
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

import pe_manifest

from pdf_fixtures import write_pdf
from run_frontend_tests import (windows_path, ABOUT, ANGLE_90, ANGLE_180, ANGLE_270, DRAG_MODE, EXIT, FILE_BOX,
                                FIRST_PAGE, HELP, LAST_PAGE, PAGE_CHOICE, REF, ROTATE, UPRIGHT)


def ini_lines(context):
    """The lines of the user's own settings file (UTF-8)."""
    return context.read_user_ini().decode('utf-8').split('\r\n')


def completed(c, name, button='ok'):
    """The step for "Completed" naming the written file name (its end)."""
    c.step('boxends', c.texts['completed'] + '\\n\\n', name, button, 'information')


def page_rotations(path):
    info = subprocess.run(['pdfinfo', '-f', '1', '-l', '999', path], check=True,
                          stdout=subprocess.PIPE, timeout=60).stdout.decode()
    return [int(line.split()[-1]) for line in info.splitlines() if ' rot:' in line]


def stub_runs(context):
    """The option-file lines and final status of each stub run, in order."""
    runs = []
    for line in context.stub_log():
        if line.startswith('argc='):
            runs.append({'options': [], 'done': None})
        elif runs and line.startswith(('arg=', 'cwd=')):
            runs[-1][line[:3]] = line[4:]
        elif runs and line.startswith('opt='):
            runs[-1]['options'].append(line[4:])
        elif runs and line.startswith('done='):
            runs[-1]['done'] = int(line[5:])
    return runs


# --- start-up and settings ---------------------------------------------------

def first_start_esc(c):
    # the first start: in the middle of the screen, the focus in the file box; Esc leaves as Exit does
    c.start()
    c.step('checked', ANGLE_90, 1)
    c.step('checked', DRAG_MODE, 0)
    c.step('centred')
    c.step('focus', FILE_BOX)
    c.step('exists', windows_path(c.user_ini(), c.unix_charset))
    c.step('hasline', windows_path(c.user_ini(), c.unix_charset), 'OrgFolder=')
    c.step('key', 'esc')
    c.step('ended', 0)


def check_first_start_esc(c):
    lines = ini_lines(c)
    c.expect(lines[0].startswith('Position=') and lines[1:] == ['OrgFolder=' + c.win(), 'Angle=90', 'bDrag=FALSE', ''],
             'Esc saved %r' % lines)
    c.expect(not os.path.exists(c.path('Orvane.ini')), 'settings written beside the program')


def settings_round_trip(c):
    # first start, then Exit by the close box: all four keys, OrgFolder the program folder
    c.start()
    c.step('move', 40, 30)
    c.step('close')
    c.step('ended', 0)
    c.step('exists', windows_path(c.user_ini(), c.unix_charset))
    # second start: position restored; angle and drop mode changed, saved by Ctrl+E
    c.start()
    c.step('pos', 40, 30)
    c.step('click', ANGLE_180)
    c.step('click', DRAG_MODE)
    c.step('enabled', FILE_BOX, 0)
    c.step('enabled', REF, 0)
    c.step('enabled', ROTATE, 0)
    c.step('enabled', FIRST_PAGE, 1)
    c.step('enabled', ANGLE_90, 1)
    c.step('menu', REF, 'grayed')
    c.step('menu', ROTATE, 'grayed')
    c.step('menu', HELP, 'enabled')
    c.step('move', 120, 80)
    c.step('key', 'ctrl+e')
    c.step('ended', 0)
    # third start: the state came back; clearing the box enables again; Esc saves as Exit does
    c.start()
    c.step('pos', 120, 80)
    c.step('checked', ANGLE_180, 1)
    c.step('checked', DRAG_MODE, 1)
    c.step('enabled', FILE_BOX, 0)
    c.step('menu', ROTATE, 'grayed')
    c.step('click', DRAG_MODE)
    c.step('enabled', FILE_BOX, 1)
    c.step('enabled', REF, 1)
    c.step('enabled', ROTATE, 1)
    c.step('menu', REF, 'enabled')
    c.step('menu', ROTATE, 'enabled')
    c.step('click', ANGLE_270)
    c.step('key', 'esc')
    c.step('ended', 0)


def check_settings_round_trip(c):
    lines = ini_lines(c)
    want = ['Position=120 80', 'OrgFolder=' + c.win(), 'Angle=270', 'bDrag=FALSE', '']
    c.expect(lines == want, 'Orvane.ini holds %r, expected %r' % (lines, want))


# contents of an Orvane.ini beside the program (read while the user has none)
# -> angle button, drop mode, window position (None: centred)
SETTINGS_CASES = [
    ('bad_values', b'Angle=45\r\nbDrag=true\r\n', ANGLE_90, 0, None),
    ('empty_angle', b'Angle=\r\nbDrag=TRUE \r\n', ANGLE_90, 0, None),
    ('blank_then_270', b'Angle= 270\r\nbDrag=TRUE\r\n', ANGLE_270, 1, None),
    ('180_then_letter', b'Angle=180x\r\n', ANGLE_180, 0, None),
    ('upright', b'Angle=Upright\r\n', UPRIGHT, 0, None),
    # off every screen: brought onto the work area
    ('position_off_the_left', b'Position=-20 30\r\n', ANGLE_90, 0, (0, 30)),
    ('position_beyond_the_screen', b'Position=2600 1500\r\n', ANGLE_90, 0, 'onscreen'),
    ('position_without_blank', b'Position=100\r\n', ANGLE_90, 0, None),
    ('position_blank_first', b'Position= 100 50\r\n', ANGLE_90, 0, None),
    ('other_order_no_break', b'bDrag=TRUE\r\nOther=1\r\nAngle=270', ANGLE_270, 1, None),
    # a remembered folder that holds another key's text does not stand in for it
    ('key_text_in_folder', b'OrgFolder=C:\\Angle=270\\bDrag=TRUE\r\nAngle=180\r\nbDrag=FALSE\r\n',
     ANGLE_180, 0, None),
]


def settings_case(content, button, drag, position):
    def build(c):
        c.write('Orvane.ini', content)
        c.start()
        c.step('checked', button, 1)
        c.step('checked', DRAG_MODE, drag)
        if position is None:
            c.step('centred')
        elif position == 'onscreen':
            c.step('onscreen')
        else:
            c.step('pos', *position)
        c.step('key', 'esc')
        c.step('ended', 0)

    def check(c):
        # the file beside the program is only read; the user's own takes the settings
        c.expect(c.read('Orvane.ini') == content, 'the settings beside the program were rewritten')
        lines = ini_lines(c)
        c.expect(('bDrag=TRUE' if drag else 'bDrag=FALSE') in lines, 'the user\'s settings hold %r' % lines)
    return build, check


def user_settings_first(c):
    # the user's own file wins over one beside the program
    c.write('Orvane.ini', b'Angle=270\r\n')
    os.makedirs(os.path.dirname(c.user_ini()))
    with open(c.user_ini(), 'wb') as out:
        out.write('Angle=180\r\nOrgFolder=C:\\Отчёты\r\n'.encode('utf-8'))
    c.start()
    c.step('checked', ANGLE_180, 1)
    c.step('close')
    c.step('ended', 0)


def check_user_settings_first(c):
    lines = ini_lines(c)
    c.expect('OrgFolder=C:\\Отчёты' in lines and 'Angle=180' in lines, 'the user\'s settings hold %r' % lines)


def switch_overrides(c):
    # /jp gives the Japanese dialog on any system, /US the English one
    c.start('/jp')
    c.step('text', ROTATE, '回転(&R)')
    c.step('key', 'esc')
    c.step('ended', 0)
    c.start('/US')
    c.step('text', ROTATE, '&Rotate')
    c.step('key', 'esc')
    c.step('ended', 0)
    c.start('/xx')
    c.step('text', ROTATE, '回転(&R)' if c.runner.language == 'ja' else '&Rotate')
    c.step('key', 'esc')
    c.step('ended', 0)


# --- main dialog commands -----------------------------------------------------

def dialog_shot_and_about(c):
    c.start()
    c.step('set', FILE_BOX, c.win('sample.pdf'))
    c.step('set', FIRST_PAGE, '2')
    c.shot('main-dialog')
    c.step('command', ABOUT)
    c.step('box', c.texts['about'], 'keep')
    c.shot('about-box')
    c.step('box', c.texts['about'], 'ok')
    # no help pages here: Help and its key F1 both report it
    c.step('command', HELP)
    c.step('box', c.texts['help_missing'], 'ok')
    c.step('key', 'f1')
    c.step('box', c.texts['help_missing'], 'ok')
    c.step('key', 'esc')
    c.step('ended', 0)


def dialog_layout(dpi):
    """Both dialogs at this DPI: every control has room for its text and overlaps
    no other; screenshots of both dialogs."""
    def build(c):
        if dpi != 96:
            c.at_dpi(dpi)
        c.install_tool('stub')
        write_pdf(c.path('hold.pdf'))
        c.start()
        c.step('manifest', 2, 6)  # per-monitor DPI aware, common controls 6
        c.step('layout', 'main', 'main-%d' % dpi)
        c.step('set', FILE_BOX, c.win('hold.pdf'))
        c.shot('main-%d' % dpi)
        c.step('click', ROTATE)
        c.step('progress', 'Orvane')
        c.step('label', c.texts['creating'])
        c.step('wait', 400)
        c.step('layout', 'progress', 'progress-%d' % dpi)
        c.shot('progress-%d' % dpi, bars={0: 0, 29: 0, 30: 1, 69: 2, 70: None, 99: None}, dpi=dpi)
        c.step('cancel')
        c.step('box', c.texts['break'], 'ok')
        # a message that names a long path fits the screen
        c.step('type', FILE_BOX, long_path(c, 'gone.pdf')[1])
        c.step('click', ROTATE)
        c.step('boxends', c.texts['cant_find_pdf'] + 'Z:\\…', '\\gone.pdf', 'keep')
        c.shot('long-path-box-%d' % dpi)
        c.step('boxends', c.texts['cant_find_pdf'], 'gone.pdf', 'ok')
        c.step('key', 'esc')
        c.step('ended', 0)
    return build


def dpi_change(c):
    # moved to a monitor of 144 DPI, both dialogs grow and keep their layout
    c.install_tool('stub')
    write_pdf(c.path('hold.pdf'))
    c.start()
    c.step('dpichange', 'main', 144)
    c.step('layout', 'main', 'main-moved-to-144')
    c.shot('main-moved-to-144')
    c.step('set', FILE_BOX, c.win('hold.pdf'))
    c.step('click', ROTATE)
    c.step('progress', 'Orvane')
    c.step('label', c.texts['creating'])
    c.step('dpichange', 'progress', 144)
    c.step('wait', 400)
    c.step('layout', 'progress', 'progress-moved-to-144')
    c.shot('progress-moved-to-144', bars={0: 0, 30: 1, 69: 2, 70: None}, dpi=144)
    c.step('cancel')
    c.step('box', c.texts['break'], 'ok')
    c.step('key', 'esc')
    c.step('ended', 0)


def long_path(c, name):
    """(Unix path, Windows path) of a file in three deep folders, well over 260
    characters; the folders are made, the file is not."""
    folder = os.path.join(c.folder, *(('deep%d-' % i) + 'x' * 110 for i in range(3)))
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    return path, windows_path(path, c.unix_charset)


def long_typed_path(tool):
    """A typed path is not cut at 259 characters: the stub tool gets it whole,
    and the real tool refuses it as too long for it."""
    def build(c):
        c.install_tool(tool)
        unix, c.long_source = long_path(c, 'doc.pdf')
        write_pdf(unix)
        c.start()
        c.step('type', FILE_BOX, c.long_source)
        c.step('text', FILE_BOX, c.long_source)
        c.step('click', ROTATE)
        if tool == 'stub':
            c.step('box', c.texts['completed'], 'ok')  # no output name within the limit to show
        else:
            c.step('box', c.texts['bad_parameter'], 'ok')
        c.step('key', 'esc')
        c.step('ended', 0)
    return build


def check_long_typed_path(c):
    runs = stub_runs(c)
    c.expect([r['options'][:1] for r in runs] == [['"%s"' % c.long_source]],
             'option files %r' % [r['options'][:1] for r in runs])
    c.expect(not c.leftovers(), 'files left: %s' % c.leftovers())


def check_long_path_real_tool(c):
    written = [n for _, _, names in os.walk(c.folder) for n in names if n.endswith('-r.pdf')]
    c.expect(not written, 'written: %s' % written)
    c.expect(not c.leftovers(), 'files left: %s' % c.leftovers())


def help_pages(c):
    # English asks for HelpE.htm; Japanese, or English without that page, for Help.htm
    c.install_help()
    c.start()
    c.step('command', HELP)
    c.step('nobox', 1500)
    c.step('key', 'esc')
    c.step('ended', 0)


def check_help_pages(c):
    page = 'HelpE.htm' if c.runner.language == 'en' else 'Help.htm'
    opened = c.opened_help_page()
    c.expect(opened == c.win(page), 'the shell opened %r' % opened)


def help_falls_back(c):
    c.install_help()
    os.remove(c.path('HelpE.htm'))
    c.start()
    c.step('key', 'f1')
    c.step('nobox', 1500)
    c.step('key', 'esc')
    c.step('ended', 0)


def check_help_falls_back(c):
    opened = c.opened_help_page()
    c.expect(opened == c.win('Help.htm'), 'the shell opened %r' % opened)


def drop_with_drop_mode_off(c):
    for name in ('a.pdf', 'B.PDF', 'c.pdf.txt'):
        c.write(name, b'x')
    c.start()
    c.step('drop', c.win('a.pdf'), c.win('c.pdf.txt'), c.win('B.PDF'))
    c.step('box', c.texts['one_file'], 'ok')
    c.step('text', FILE_BOX, c.win('a.pdf'))
    c.step('drop', c.win('c.pdf.txt'))
    c.step('box', c.texts['not_pdf_file'], 'ok')
    c.step('text', FILE_BOX, c.win('a.pdf'))
    c.step('drop', c.win('B.PDF'))
    c.step('nobox', 500)
    c.step('text', FILE_BOX, c.win('B.PDF'))
    c.step('key', 'esc')
    c.step('ended', 0)


def browse_for_files(c):
    # a file at the root of drive C: keeps the backslash of the folder it leaves
    root_file = os.path.join(c.runner.screen.prefix, 'drive_c', 'orvane-root.pdf')
    write_pdf(root_file)
    os.makedirs(c.path('sub'))
    write_pdf(c.path('sub/b.pdf'))
    title = 'Open' if c.runner.language == 'en' else 'ファイルを参照'
    c.start()
    c.step('click', REF)
    c.step('filedialog', title, 'C:\\orvane-root.pdf')
    c.step('text', FILE_BOX, 'C:\\orvane-root.pdf')
    c.step('close')
    c.step('ended', 0)
    c.step('hasline', windows_path(c.user_ini(), c.unix_charset), 'OrgFolder=C:\\')
    c.start()
    c.step('click', REF)
    c.step('filedialog', title, c.win('sub\\b.pdf'))
    c.step('text', FILE_BOX, c.win('sub\\b.pdf'))
    c.step('wait', 300)
    c.shot('after-browse')
    c.step('key', 'ctrl+e')
    c.step('ended', 0)


def check_browse_for_files(c):
    lines = ini_lines(c)
    c.expect(lines[1] == 'OrgFolder=' + c.win('sub'), 'Orvane.ini holds %r' % lines)


def help_lists_outcomes(runner):
    """Every message at the end of a single run has its row in the help page
    of its language, under the text the program shows."""
    here = os.path.dirname(os.path.abspath(__file__))
    resources = os.path.join(here, '..', '..', 'frontend', 'resources')
    english = runner.language == 'en'
    rc = os.path.join(resources, 'orvane_en.rc' if english else 'orvane_ja.rc')
    with open(rc, 'rb') as source:
        lines = source.read().decode('cp1252' if english else 'cp932').splitlines()
    texts = {line.split('"')[1] for line in lines if line.strip().startswith('TXT_SINGLE_BASE')}
    page = os.path.join(runner.args.help_dir, 'HelpE.htm' if english else 'Help.htm')
    with open(page, 'rb') as source:
        html = source.read().decode('cp1252' if english else 'utf-8').replace('&#39;', "'")
    missing = sorted(t for t in texts if '<td>%s</td>' % t not in html)
    if missing:
        runner.failures.append('help_lists_outcomes')
        print('  FAIL %-40s not in %s: %s' % ('help_lists_outcomes', os.path.basename(page), missing), flush=True)
    else:
        print('  ok   %-40s' % 'help_lists_outcomes', flush=True)


SUPPORTED_OS = {'{e2011457-1546-43c5-a5fe-008deee3d3f0}', '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}',
                '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}', '{1f676c76-80e1-4239-95bb-83d0f6d0da78}',
                '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'}  # Vista, 7, 8, 8.1, 10 and 11


def manifest_problems(path, dialogs):
    """What the manifest of an executable lacks; dialogs: it shows windows."""
    text = pe_manifest.process_manifest(path)
    if text is None:
        return ['no manifest']
    root = ElementTree.fromstring(text)
    local = {}
    for element in root.iter():
        local.setdefault(element.tag.rsplit('}', 1)[-1], []).append(element)
    problems = []
    supported = {e.get('Id') for e in local.get('supportedOS', [])}
    if supported != SUPPORTED_OS:
        problems.append('supported systems %s' % sorted(supported))
    if [e.get('level') for e in local.get('requestedExecutionLevel', [])] != ['asInvoker']:
        problems.append('no asInvoker level')
    if dialogs:
        controls = [e for e in local.get('assemblyIdentity', [])
                    if e.get('name') == 'Microsoft.Windows.Common-Controls' and e.get('version') == '6.0.0.0']
        if not controls:
            problems.append('no common controls 6')
        if [e.text for e in local.get('dpiAware', [])] != ['true/pm']:
            problems.append('dpiAware %s' % [e.text for e in local.get('dpiAware', [])])
        if [e.text for e in local.get('dpiAwareness', [])] != ['PerMonitorV2, PerMonitor']:
            problems.append('dpiAwareness %s' % [e.text for e in local.get('dpiAwareness', [])])
    return problems


def manifests_declared(runner):
    """Both programs carry their application manifest."""
    problems = ['Orvane: %s' % p for p in manifest_problems(runner.args.frontend, True)]
    if runner.args.tool:
        problems += ['OrvaneC: %s' % p for p in manifest_problems(runner.args.tool, False)]
    if problems:
        runner.failures.append('manifests')
        print('  FAIL %-40s %s' % ('manifests', '; '.join(problems)), flush=True)
    else:
        print('  ok   %-40s' % 'manifests', flush=True)


def check_nothing_started(c):
    c.expect(not c.stub_log(), 'a tool was started')
    c.expect(not c.leftovers(), 'files left: %s' % c.leftovers())


# --- single runs ---------------------------------------------------------------

def missing_file_and_tool(c):
    write_pdf(c.path('here.pdf'))
    c.start()
    c.step('command', ROTATE)  # empty file box: says what is missing
    c.step('boxover')
    c.step('box', c.texts['empty_file_box'], 'ok', 'warning')
    c.step('focus', FILE_BOX)
    c.step('set', FILE_BOX, c.win('gone.pdf'))
    c.step('key', 'enter')  # Enter presses the default button, Rotate
    c.step('box', c.texts['cant_find_pdf'] + c.win('gone.pdf'), 'ok')
    if c.runner.language == 'ja':
        # 130 two-byte characters are more than a 260-byte path: looked for whole, not cut
        long_name = 'C:\\' + '表' * 130 + '.pdf'
        c.step('type', FILE_BOX, long_name)
        c.step('text', FILE_BOX, long_name)
        c.step('click', ROTATE)
        c.step('boxends', c.texts['cant_find_pdf'] + 'C:\\…', '表.pdf', 'ok')
    c.step('set', FILE_BOX, c.win('here.pdf'))
    c.step('click', ROTATE)
    c.step('box', c.texts['cant_find_tool'], 'ok')
    c.step('key', 'esc')
    c.step('ended', 0)


def check_missing_file_and_tool(c):
    c.expect(not c.leftovers(), 'files left: %s' % c.leftovers())
    c.expect(not any(n.endswith('-r.pdf') for n in os.listdir(c.folder)), 'output written')


def single_run_real(c):
    c.install_tool('real')
    write_pdf(c.path('doc.pdf'), pages=3)
    write_pdf(c.path('part.pdf'), pages=4)
    c.write('text.pdf', b'a letter, not a PDF file\r\n')
    c.start()
    # a file that is no PDF says so
    c.step('set', FILE_BOX, c.win('text.pdf'))
    c.step('click', ROTATE)
    c.step('box', c.texts['not_a_pdf'], 'ok', 'error')
    c.step('set', FILE_BOX, c.win('doc.pdf'))
    c.step('click', ROTATE)
    completed(c, 'doc-r.pdf', 'keep')
    c.step('runfile', 'absent', '*-TMP')
    c.shot('completed-box')
    completed(c, 'doc-r.pdf')
    # a second run over the output asks first: No leaves it, Yes replaces it
    c.step('click', ROTATE)
    c.step('boxends', c.texts['replace'], 'doc-r.pdf', 'keep', 'question')
    c.shot('replace-question')
    c.step('boxends', c.texts['replace'], 'doc-r.pdf', 'no')
    c.step('nobox', 700)
    c.step('click', ANGLE_180)
    c.step('click', ROTATE)
    c.step('boxends', c.texts['replace'], 'doc-r.pdf', 'yes')
    completed(c, 'doc-r.pdf')
    # the first page after the last: a message, no run
    c.step('set', FILE_BOX, c.win('part.pdf'))
    c.step('set', FIRST_PAGE, '3')
    c.step('set', LAST_PAGE, '2')
    c.step('click', ROTATE)
    c.step('box', c.texts['first_after_last'], 'ok', 'warning')
    c.step('focus', FIRST_PAGE)
    # pages 2 to 3, angle 270
    c.step('set', FIRST_PAGE, '2')
    c.step('set', LAST_PAGE, '3')
    c.step('click', ANGLE_270)
    c.step('click', ROTATE)
    completed(c, 'part-r.pdf')
    # pages beyond the file's last page turn nothing, and the message says so
    c.step('set', FIRST_PAGE, '7')
    c.step('set', LAST_PAGE, '')
    c.step('click', ROTATE)
    c.step('boxends', c.texts['replace'], 'part-r.pdf', 'yes')
    c.step('boxends', c.texts['completed'] + '\\n\\n', c.texts['nothing_turned'] % 4, 'keep', 'warning')
    c.shot('nothing-turned')
    c.step('boxends', c.texts['completed'] + '\\n\\n', c.texts['nothing_turned'] % 4, 'ok')
    c.step('key', 'esc')
    c.step('ended', 0)


def check_single_run_real(c):
    c.expect(page_rotations(c.path('doc-r.pdf')) == [180, 180, 180], 'doc-r.pdf rotations %s'
             % page_rotations(c.path('doc-r.pdf')))
    c.expect(page_rotations(c.path('part-r.pdf')) == [0, 0, 0, 0], 'part-r.pdf rotations %s'
             % page_rotations(c.path('part-r.pdf')))
    c.expect(page_rotations(c.path('doc.pdf')) == [0, 0, 0], 'the source changed')
    c.expect(not c.leftovers(), 'files left: %s' % c.leftovers())


# first page, last page -> page line of the option file (None: no line)
PAGE_LINE_CASES = [('', '', None), ('3', '7', '/p3-7'), ('5', '', '/p5-'), ('', '9', '/p-9'),
                   ('-4', '', None), (' 12abc', '0', '/p12-')]


def option_file_lines(c):
    c.install_tool('stub')
    write_pdf(c.path('doc.pdf'))
    c.start()
    c.step('set', FILE_BOX, c.win('doc.pdf'))
    c.step('click', ANGLE_180)
    for first, last, _ in PAGE_LINE_CASES:
        c.step('set', FIRST_PAGE, first)
        c.step('set', LAST_PAGE, last)
        c.step('click', ROTATE)
        completed(c, 'doc-r.pdf')
    # the boxes take digits only
    c.step('type', FIRST_PAGE, '1a-2')
    c.step('text', FIRST_PAGE, '12')
    c.step('key', 'esc')
    c.step('ended', 0)


def check_option_file_lines(c):
    runs = stub_runs(c)
    c.expect(len(runs) == len(PAGE_LINE_CASES), '%d tool runs' % len(runs))
    for run, (first, last, page_line) in zip(runs, PAGE_LINE_CASES):
        want = ['"%s"' % c.win('doc.pdf')] + ([page_line] if page_line else []) + ['/r180']
        c.expect(run['options'] == want, 'pages %r %r wrote %r' % (first, last, run['options']))
        arg = run.get('arg', '')
        c.expect(arg.startswith('/w') and arg.endswith('-TMP') and arg[2:-4].lstrip('-').isdigit(),
                 'tool argument %r' % arg)
        # in a folder of this front end's own in the user's temporary folder
        c.expect('\\Temp\\Orvane-run-' in run.get('cwd', ''), 'tool ran in %r' % run.get('cwd'))
    c.expect(not c.leftovers(), 'files left: %s' % c.leftovers())


def single_run_statuses(c):
    c.install_tool('stub')
    for name in ('x-status7.pdf', 'x-status6.pdf', 'vanish.pdf'):
        write_pdf(c.path(name))
    c.start()
    c.step('set', FILE_BOX, c.win('x-status7.pdf'))
    c.step('click', ROTATE)
    c.step('box', c.texts['error'], 'ok')
    # an encrypted file: the question, No ends as before, Yes runs again with /e
    c.step('set', FILE_BOX, c.win('x-status6.pdf'))
    c.step('click', ROTATE)
    c.step('boxends', c.texts['encrypted_question'], 'x-status6.pdf', 'keep', 'question')
    c.shot('encrypted-question')
    c.step('boxends', c.texts['encrypted_question'], 'x-status6.pdf', 'no')
    c.step('box', c.texts['encrypted_single'], 'ok', 'warning')
    c.step('click', ROTATE)
    c.step('boxends', c.texts['encrypted_question'], 'x-status6.pdf', 'yes')
    completed(c, 'x-status6-r.pdf')
    # a tool that ends without its final notification still ends the run
    c.step('set', FILE_BOX, c.win('vanish.pdf'))
    c.step('click', ROTATE)
    c.step('box', c.texts['error'], 'ok', 'error')
    c.step('key', 'esc')
    c.step('ended', 0)


def check_single_run_statuses(c):
    runs = stub_runs(c)
    keep = [r['options'][-1] == '/e' for r in runs]
    c.expect(keep == [False, False, False, True, False], 'the runs with /e: %s' % keep)


def progress_and_cancel_stub(c):
    c.install_tool('stub')
    write_pdf(c.path('hold.pdf'))
    c.start()
    c.step('set', FILE_BOX, c.win('hold.pdf'))
    c.step('click', ROTATE)
    c.step('progress', 'Orvane')
    c.step('exists', c.win('stub-log.txt'))
    c.step('label', c.texts['creating'])
    c.step('wait', 400)
    # bars 0..69 drawn: colour 0 up to the mark at 30, 1 up to 60, then 2
    c.shot('progress-dialog', bars={0: 0, 29: 0, 30: 1, 59: 1, 60: 2, 69: 2, 70: None, 99: None})
    c.step('runfile', 'exists', '*-TMP')
    c.step('cancel')
    c.step('box', c.texts['break'], 'keep')
    c.step('runfile', 'absent', '*-TMP')
    c.step('runfile', 'absent', 'stop')
    c.shot('break-box')
    c.step('box', c.texts['break'], 'ok')
    c.step('key', 'esc')
    c.step('ended', 0)


def progress_edge_values(c):
    c.install_tool('stub')
    write_pdf(c.path('wait0.pdf'))
    write_pdf(c.path('wild.pdf'))
    c.start()
    # a phase text before the first progress value of 0 stays unseen
    c.step('set', FILE_BOX, c.win('wait0.pdf'))
    c.step('click', ROTATE)
    c.step('progress', 'Orvane')
    c.step('hasline', c.win('stub-log.txt'), 'holding')
    c.step('wait', 300)
    c.step('label', '')
    c.step('touch', c.win('release'))
    completed(c, 'wait0-r.pdf')
    # values outside 0..100 are held to the frame: 100 bars, one colour, no label
    c.step('set', FILE_BOX, c.win('wild.pdf'))
    c.step('click', ROTATE)
    c.step('progress', 'Orvane')
    c.step('wait', 500)
    c.step('label', '')
    c.shot('progress-clamped', bars={0: 0, 50: 0, 99: 0})
    c.step('touch', c.win('release'))
    completed(c, 'wild-r.pdf')
    c.step('key', 'esc')
    c.step('ended', 0)


def check_stub_break(c):
    runs = stub_runs(c)
    c.expect([r['done'] for r in runs] == [100], 'stub runs ended %s' % [r['done'] for r in runs])
    c.expect(not c.leftovers(), 'files left: %s' % c.leftovers())


def cancel_real_large_file(c):
    c.install_tool('real')
    write_pdf(c.path('large.pdf'), pages=20, filler_objects=c.runner.large_objects)
    c.start()
    # the tool sends each progress value once: a slow screen keeps the run going
    c.step('slow', 60)
    c.step('set', FILE_BOX, c.win('large.pdf'))
    c.step('click', ROTATE)
    c.step('progress', 'Orvane')
    c.step('label', c.texts['creating'])
    c.step('wait', 300)
    c.shot('progress-real', bars={0: 0})
    c.step('cancel')
    c.step('box', c.texts['break'], 'ok')
    c.step('runfile', 'absent', '*-TMP')
    c.step('runfile', 'absent', 'stop')
    c.step('key', 'esc')
    c.step('ended', 0)


def check_cancel_real(c):
    c.expect(not c.leftovers(), 'files left: %s' % c.leftovers())
    c.expect(not os.path.exists(c.path('large-r.pdf')), 'a cancelled run wrote its output')


# --- drop runs -------------------------------------------------------------------

def drop_run_real(c):
    c.install_tool('real')
    write_pdf(c.path('a.pdf'))
    c.write('b.txt', b'not a pdf')
    write_pdf(c.path('c.pdf'), pages=2)
    c.start()
    c.step('click', DRAG_MODE)
    c.step('click', ANGLE_180)
    c.step('drop', c.win('a.pdf'), c.win('b.txt'), c.win('c.pdf'))
    c.step('box', c.texts['not_pdf_some'], 'ok')
    c.step('key', 'esc')
    c.step('ended', 0)


def check_drop_run_real(c):
    c.expect(page_rotations(c.path('a-r.pdf')) == [180, 180, 180], 'a-r.pdf')
    c.expect(page_rotations(c.path('c-r.pdf')) == [180, 180], 'c-r.pdf')
    c.expect(not os.path.exists(c.path('b-r.txt')), 'b.txt was rotated')
    c.expect(not c.leftovers(), 'files left: %s' % c.leftovers())


def drop_page_question(c):
    c.install_tool('stub')
    for name in ('one.pdf', 'two.pdf'):
        write_pdf(c.path(name))
    c.start()
    c.step('click', DRAG_MODE)
    c.step('set', LAST_PAGE, '5')
    # two files and a page: the question, and Cancel rotates nothing
    c.step('drop', c.win('one.pdf'), c.win('two.pdf'))
    c.step('box', c.texts['page_range_all'], 'cancel')
    c.step('nobox', 1000)
    # one file and a page: no question; the caption counts the file
    c.step('set', FIRST_PAGE, '2')
    c.step('drop', c.win('one.pdf'))
    c.step('progress', 'Orvane (1/1)')
    c.step('box', c.texts['completed'], 'ok')
    # two files, OK: both run, each with the quoted and swapped page line
    c.step('drop', c.win('one.pdf'), c.win('two.pdf'))
    c.step('box', c.texts['page_range_all'], 'ok')
    c.step('box', c.texts['completed'], 'ok')
    c.step('key', 'esc')
    c.step('ended', 0)


def check_drop_page_question(c):
    runs = stub_runs(c)
    got = [r['options'] for r in runs]
    want = [['"%s"' % c.win(n), '"/p2-5"', '/r90'] for n in ('one.pdf', 'one.pdf', 'two.pdf')]
    c.expect(got == want, 'option files %r' % got)
    c.expect(not c.leftovers(), 'files left: %s' % c.leftovers())


def drop_run_statuses(c):
    c.install_tool('stub')
    for name in ('a.pdf', 'b-status8.pdf', 'c-status6.pdf', 'd-hold.pdf', 'e.pdf'):
        write_pdf(c.path(name))
    c.start()
    c.step('click', DRAG_MODE)
    # the first failure decides, the later files are still rotated, and each failure is listed
    c.step('drop', c.win('a.pdf'), c.win('b-status8.pdf'), c.win('c-status6.pdf'))
    c.step('boxends', c.texts['encrypted_question'], 'c-status6.pdf', 'no')
    c.step('box', '%s\\n\\nb-status8.pdf: %s\\nc-status6.pdf: %s' % (
        c.texts['cant_read_some'], c.texts['cant_read_single'], c.texts['encrypted_single']), 'keep', 'error')
    c.shot('batch-failures')
    c.step('box', '%s\\n\\nb-status8.pdf: %s\\nc-status6.pdf: %s' % (
        c.texts['cant_read_some'], c.texts['cant_read_single'], c.texts['encrypted_single']), 'ok')
    # Cancel in the second of three: Break, and the third is not touched
    c.step('drop', c.win('a.pdf'), c.win('d-hold.pdf'), c.win('e.pdf'))
    c.step('progress', 'Orvane (2/3)')
    c.step('label', c.texts['creating'])
    # files dropped while a run goes on start nothing
    c.step('drop', c.win('e.pdf'))
    c.step('wait', 500)
    c.step('cancel')
    c.step('box', c.texts['break'], 'ok')
    c.step('runfile', 'absent', '*-TMP')
    c.step('runfile', 'absent', 'stop')
    c.step('key', 'esc')
    c.step('ended', 0)


def check_drop_run_statuses(c):
    runs = stub_runs(c)
    names = [r['options'][0].rsplit('\\', 1)[-1].rstrip('"') for r in runs]
    c.expect(names == ['a.pdf', 'b-status8.pdf', 'c-status6.pdf', 'a.pdf', 'd-hold.pdf'],
             'files run: %s' % names)
    c.expect([r['done'] for r in runs] == [0, 8, 6, 0, 100], 'statuses %s' % [r['done'] for r in runs])
    c.expect(not c.leftovers(), 'files left: %s' % c.leftovers())


def settings_file_impossible(c):
    # no settings can be read or kept (a folder beside the program, a file where the
    # user's folder would be): the program still runs, with its defaults
    os.makedirs(c.path('Orvane.ini'))
    with open(os.path.dirname(c.user_ini()), 'wb') as out:
        out.write(b'not a folder')
    c.cleanups.append(lambda: os.remove(os.path.dirname(c.user_ini())))
    c.start()
    c.step('checked', ANGLE_90, 1)
    c.step('close')
    c.step('ended', 0)


def other_program_name(c):
    # under another name, with no Orvane.exe to be found, the current folder is the program folder
    os.makedirs(c.path('sub'))
    os.rename(c.path('Orvane.exe'), c.path('sub/Other.exe'))
    c.step('start', c.win('sub\\Other.exe'), c.texts['switch'])
    c.step('close')
    c.step('ended', 0)


def check_other_program_name(c):
    c.expect(ini_lines(c)[1] == 'OrgFolder=' + c.win(), 'the user\'s settings hold %r' % ini_lines(c))
    c.expect(not os.path.exists(c.path('sub/Orvane.ini')), 'Orvane.ini beside the program')


def drive_root_folder(c):
    # the program at the root of C: keeps its files there as C:\Orvane.ini
    root = os.path.join(c.runner.screen.prefix, 'drive_c')
    shutil.copy(c.path('Orvane.exe'), root)
    c.step('start', 'C:\\Orvane.exe', c.texts['switch'])
    c.step('close')
    c.step('ended', 0)


def check_drive_root_folder(c):
    root = os.path.join(c.runner.screen.prefix, 'drive_c')
    try:
        lines = ini_lines(c)
        c.expect(lines[1] == 'OrgFolder=C:\\', 'the user\'s settings hold %r' % lines)
    finally:
        for name in ('Orvane.exe', 'Orvane.ini'):
            if os.path.exists(os.path.join(root, name)):
                os.remove(os.path.join(root, name))


def drop_run_without_tool(c):
    write_pdf(c.path('a.pdf'))
    c.start()
    c.step('click', DRAG_MODE)
    c.step('drop', c.win('a.pdf'))
    c.step('box', c.texts['cant_find_tool'], 'ok')
    c.step('key', 'esc')
    c.step('ended', 0)


def two_byte_folder(c):
    # the program folder ends in 表, whose second byte in Shift-JIS is 0x5C
    c.install_tool('real' if c.runner.args.tool else 'stub')
    write_pdf(c.path('doc.pdf'))
    c.start()
    c.step('set', FILE_BOX, c.win('doc.pdf'))
    c.step('click', ROTATE)
    completed(c, 'doc-r.pdf')
    c.step('close')
    c.step('ended', 0)


def check_two_byte_folder(c):
    lines = ini_lines(c)
    c.expect(lines[1] == 'OrgFolder=' + c.win(), 'Orvane.ini holds %r' % lines)
    if c.runner.args.tool:
        c.expect(page_rotations(c.path('doc-r.pdf')) == [90, 90, 90], 'doc-r.pdf not rotated')
    c.expect(not c.leftovers(), 'files left: %s' % c.leftovers())



def encrypted_real(c):
    # the real tool: an encrypted file ends with 6, the question, and Yes rotates it keeping its encryption
    c.install_tool('real')
    write_pdf(c.path('plain.pdf'))
    subprocess.run(['qpdf', '--encrypt', '', 'owner', '256', '--', c.path('plain.pdf'), c.path('locked.pdf')],
                   check=True, timeout=60)
    c.start()
    c.step('set', FILE_BOX, c.win('locked.pdf'))
    c.step('click', ROTATE)
    c.step('boxends', c.texts['encrypted_question'], 'locked.pdf', 'yes', 'question')
    completed(c, 'locked-r.pdf')
    c.step('key', 'esc')
    c.step('ended', 0)


def check_encrypted_real(c):
    shown = subprocess.run(['qpdf', '--show-encryption', c.path('locked-r.pdf')], stdout=subprocess.PIPE,
                           timeout=60).stdout.decode()
    c.expect('R = 6' in shown, 'locked-r.pdf is not encrypted as its source: %s' % shown)
    c.expect(page_rotations(c.path('locked-r.pdf')) == [90, 90, 90], 'rotations %s'
             % page_rotations(c.path('locked-r.pdf')))
    c.expect(not c.leftovers(), 'files left: %s' % c.leftovers())


def page_choices_real(c):
    # the real tool on five landscape pages: odd pages of 2 to 5, even pages, landscape pages
    c.install_tool('real')
    for name in ('odd.pdf', 'even.pdf', 'wide.pdf'):
        write_pdf(c.path(name), pages=5)
    c.start()
    c.step('set', FILE_BOX, c.win('odd.pdf'))
    c.step('set', FIRST_PAGE, '2')
    c.step('set', LAST_PAGE, '5')
    c.step('choose', PAGE_CHOICE, 1)
    c.step('click', ROTATE)
    completed(c, 'odd-r.pdf')
    c.step('set', FIRST_PAGE, '')
    c.step('set', LAST_PAGE, '')
    c.step('set', FILE_BOX, c.win('even.pdf'))
    c.step('choose', PAGE_CHOICE, 2)
    c.step('click', ANGLE_180)
    c.step('click', ROTATE)
    completed(c, 'even-r.pdf')
    c.step('set', FILE_BOX, c.win('wide.pdf'))
    c.step('choose', PAGE_CHOICE, 3)
    c.step('click', ANGLE_270)
    c.step('click', ROTATE)
    completed(c, 'wide-r.pdf')
    c.step('key', 'esc')
    c.step('ended', 0)


def check_page_choices_real(c):
    want = {'odd-r.pdf': [0, 0, 90, 0, 90], 'even-r.pdf': [0, 180, 0, 180, 0], 'wide-r.pdf': [270] * 5}
    for name, rotations in want.items():
        c.expect(page_rotations(c.path(name)) == rotations, '%s rotations %s' % (name, page_rotations(c.path(name))))


def batch_replace_and_large_file(c):
    # one question for a dropped batch whose outputs are there, and its answer holds for the rest
    c.install_tool('stub')
    for name in ('a.pdf', 'b.pdf', 'a-r.pdf', 'b-r.pdf'):
        write_pdf(c.path(name))
    # a file of the size the 32-bit build can't hold, that the tool failed on
    with open(c.path('big-status10.pdf'), 'wb') as out:
        out.write(b'%PDF-1.4\n')
        out.truncate(1100 * 1024 * 1024)  # sparse: no disk is used
    c.start()
    c.step('click', DRAG_MODE)
    c.step('drop', c.win('a.pdf'), c.win('b.pdf'))
    c.step('boxends', c.texts['replace'], 'a-r.pdf', 'yes', 'question')
    c.step('box', c.texts['completed'], 'ok', 'information')
    c.step('drop', c.win('a.pdf'), c.win('b.pdf'))
    c.step('boxends', c.texts['replace'], 'a-r.pdf', 'no')
    c.step('box', c.texts['completed'], 'ok')
    c.step('click', DRAG_MODE)
    c.step('set', FILE_BOX, c.win('big-status10.pdf'))
    c.step('click', ROTATE)
    # the 64-bit build has no such limit, and the tool's failure is said as it is
    c.step('box', c.texts['too_large' if c.runner.bits == 32 else 'error'], 'ok', 'error')
    c.step('key', 'esc')
    c.step('ended', 0)


def check_batch_replace_and_large_file(c):
    names = [r['options'][0].rsplit('\\', 1)[-1].rstrip('"') for r in stub_runs(c)]
    c.expect(names == ['a.pdf', 'b.pdf', 'big-status10.pdf'], 'files run: %s' % names)


def upright_real(c):
    # the real tool's /u on the upright fixtures: the message counts the pages turned and those left
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'content'))
    import upright_fixtures
    c.install_tool('real')
    with open(c.path('scan.pdf'), 'wb') as out:
        out.write(upright_fixtures.build())
    source = page_rotations(c.path('scan.pdf'))
    c.upright_want = [target if action == 'turn' else was
                      for (_, action, target), was in zip(upright_fixtures.FIXTURE_PAGES, source)]
    turned = sum(1 for want, was in zip(c.upright_want, source) if want != was)
    left = sum(1 for _, action, _ in upright_fixtures.FIXTURE_PAGES if action == 'leave')
    c.start()
    c.step('set', FILE_BOX, c.win('scan.pdf'))
    c.step('click', UPRIGHT)
    c.step('click', ROTATE)
    c.step('boxends', c.texts['completed'] + '\\n\\n', c.texts['upright_counts'] % (turned, left), 'keep',
           'information')
    c.shot('upright-real')
    c.step('boxends', c.texts['completed'] + '\\n\\n', c.texts['upright_counts'] % (turned, left), 'ok')
    c.step('key', 'esc')
    c.step('ended', 0)


def check_upright_real(c):
    got = page_rotations(c.path('scan-r.pdf'))
    c.expect(got == c.upright_want, 'scan-r.pdf rotations %s, expected %s' % (got, c.upright_want))


# --- Windows as its users meet it ------------------------------------------------

# the order the Tab key goes through the main dialog
TAB_ORDER = [FILE_BOX, REF, FIRST_PAGE, LAST_PAGE, PAGE_CHOICE, ANGLE_90, DRAG_MODE, ROTATE, EXIT]
# Alt+letter -> the control that takes the focus (both languages use the same letters)
MNEMONICS = [('g', FIRST_PAGE), ('p', FILE_BOX), ('n', ANGLE_90)]


def keyboard(c):
    write_pdf(c.path('k.pdf'))
    c.start()
    c.step('focus', FILE_BOX)
    for control in TAB_ORDER[1:] + TAB_ORDER[:1]:
        c.step('key', 'tab')
        c.step('focus', control)
    for letter, control in MNEMONICS:
        c.step('key', 'alt+' + letter)
        c.step('focus', control)
    # a button's or a choice's mnemonic presses it
    c.step('key', 'alt+u')
    c.step('checked', UPRIGHT, 1)
    c.step('key', 'alt+d')
    c.step('checked', DRAG_MODE, 1)
    c.step('key', 'alt+d')
    c.step('checked', DRAG_MODE, 0)
    c.step('key', 'alt+e')
    c.step('filedialog', 'Open' if c.runner.language == 'en' else 'ファイルを参照', c.win('k.pdf'))
    c.step('text', FILE_BOX, c.win('k.pdf'))
    c.step('key', 'esc')
    c.step('ended', 0)


def check_keyboard(c):
    c.expect('Angle=Upright' in ini_lines(c), 'Esc did not keep the settings: %r' % ini_lines(c))


NAMES_BEYOND = ['Отчёт 2024.pdf', 'Łódź plan.pdf', '日本語の書類.pdf']


def names_beyond_the_code_page(c):
    # names the English code page can't spell: typed, dropped, and given on the command line
    c.install_tool('real' if c.runner.args.tool else 'stub')
    for name in NAMES_BEYOND + ['Plain 2024.pdf']:
        write_pdf(c.path(name))
    c.start()
    c.step('set', FILE_BOX, c.win(NAMES_BEYOND[0]))
    c.step('click', ROTATE)
    completed(c, 'Отчёт 2024-r.pdf')
    c.step('click', DRAG_MODE)
    c.step('drop', c.win(NAMES_BEYOND[1]))
    c.step('box', c.texts['completed'], 'ok')
    c.step('click', DRAG_MODE)
    c.step('close')
    c.step('ended', 0)
    # a file on the command line is put in the file box
    c.start((c.texts['switch'] + ' "%s"' % c.win(NAMES_BEYOND[2])).strip())
    c.step('text', FILE_BOX, c.win(NAMES_BEYOND[2]))
    c.step('focus', FILE_BOX)
    c.step('click', ROTATE)
    completed(c, '日本語の書類-r.pdf')
    c.shot('names-beyond-the-code-page')
    c.step('key', 'esc')
    c.step('ended', 0)


def check_names_beyond_the_code_page(c):
    made = sorted(n for n in os.listdir(c.folder) if n.endswith('-r.pdf'))
    want = sorted(n[:-4] + '-r.pdf' for n in NAMES_BEYOND)
    c.expect(made == want, 'written: %s' % made)
    if c.runner.args.tool:
        for name in want:
            c.expect(page_rotations(c.path(name)) == [90, 90, 90], '%s rotations' % name)
    c.expect(not c.leftovers(), 'files left: %s' % c.leftovers())


def start_file_in_drop_mode(c):
    # given on the command line in drop mode ("Open with", a drop on the icon), the file is rotated at once
    c.install_tool('stub')
    write_pdf(c.path('given.pdf'))
    c.write('Orvane.ini', b'bDrag=TRUE\r\nAngle=180\r\n')
    c.start((c.texts['switch'] + ' "%s"' % c.win('given.pdf')).strip())
    completed(c, 'given-r.pdf')
    c.step('text', FILE_BOX, c.win('given.pdf'))
    c.step('key', 'esc')
    c.step('ended', 0)


def check_start_file_in_drop_mode(c):
    runs = stub_runs(c)
    c.expect([r['options'] for r in runs] == [['"%s"' % c.win('given.pdf'), '/r180']], 'runs %r' % runs)


def dead_runs_removed(c):
    # what a killed front end left in the temporary folder goes at the next start;
    # the tool of a killed front end ends as its window goes
    dead = os.path.join(c.temporary_folder(), 'Orvane-run-77-1')
    os.makedirs(dead)
    for name in ('lock', '1312-TMP', 'stop'):
        with open(os.path.join(dead, name), 'wb') as out:
            out.write(b'x')
    c.dead = dead
    c.install_tool('real' if c.runner.args.tool else 'stub')
    write_pdf(c.path('large.pdf' if c.runner.args.tool else 'hold.pdf'), pages=20,
              filler_objects=c.runner.large_objects if c.runner.args.tool else 0)
    c.start()
    c.step('wait', 500)
    c.step('slow', 60)
    c.step('set', FILE_BOX, c.win('large.pdf' if c.runner.args.tool else 'hold.pdf'))
    c.step('click', ROTATE)
    c.step('progress', 'Orvane')
    c.step('runfile', 'exists', '*-TMP')
    c.step('label', c.texts['creating'])  # the tool has reached the window
    c.step('kill')
    if c.runner.args.tool:
        c.step('toolgone')
    else:
        c.step('touch', c.win('release'))
    c.step('wait', 500)
    c.start()
    c.step('key', 'esc')
    c.step('ended', 0)


def check_dead_runs_removed(c):
    c.expect(not os.path.exists(c.dead), 'the dead run\'s folder is left')
    c.expect(not c.leftovers(), 'files left: %s' % c.leftovers())
    c.expect(not os.path.exists(c.path('large-r.pdf')), 'the tool of a killed front end wrote its output')


# page choice -> its lines in the option file (first page 2, last page 7, angle 180)
PAGE_CHOICE_CASES = [(1, ['/p3,5,7', '/r180']), (2, ['/p2,4,6', '/r180'])]


def page_choices_and_upright(c):
    c.install_tool('stub')
    write_pdf(c.path('doc.pdf'))
    write_pdf(c.path('upright.pdf'))
    c.start()
    c.step('set', FILE_BOX, c.win('doc.pdf'))
    c.step('click', ANGLE_180)
    c.step('set', FIRST_PAGE, '2')
    c.step('set', LAST_PAGE, '7')
    for choice, _ in PAGE_CHOICE_CASES:
        c.step('choose', PAGE_CHOICE, choice)
        c.step('click', ROTATE)
        completed(c, 'doc-r.pdf')  # the stub writes no output, so nothing is there to replace
    # landscape pages within the range: the range keeps its wide pages
    c.step('choose', PAGE_CHOICE, 3)
    c.step('click', ROTATE)
    completed(c, 'doc-r.pdf')
    # no range: the items alone
    c.step('set', FIRST_PAGE, '')
    c.step('set', LAST_PAGE, '')
    for choice in (2, 3):
        c.step('choose', PAGE_CHOICE, choice)
        c.step('click', ROTATE)
        completed(c, 'doc-r.pdf')
    # Upright, on the odd pages: the message counts what was turned and what was left
    c.step('choose', PAGE_CHOICE, 1)
    c.step('click', UPRIGHT)
    c.step('set', FILE_BOX, c.win('upright.pdf'))
    c.step('click', ROTATE)
    c.step('boxends', c.texts['completed'] + '\\n\\n', c.texts['upright_counts'] % (5, 2), 'keep', 'information')
    c.shot('upright-completed')
    c.step('boxends', c.texts['completed'] + '\\n\\n', c.texts['upright_counts'] % (5, 2), 'ok')
    c.shot('main-with-choices')
    c.step('close')
    c.step('ended', 0)
    # both choices are remembered
    c.start()
    c.step('checked', UPRIGHT, 1)
    c.step('chosen', PAGE_CHOICE, 1)
    c.step('key', 'esc')
    c.step('ended', 0)


def check_page_choices_and_upright(c):
    runs = [r['options'][1:] for r in stub_runs(c)]
    want = [lines for _, lines in PAGE_CHOICE_CASES] + [['/p2-7:landscape', '/r180'], ['/peven', '/r180'],
                                                        ['/plandscape', '/r180'], ['/podd', '/u']]
    c.expect(runs == want, 'option files %r' % runs)
    c.expect('Pages=1' in ini_lines(c) and 'Angle=Upright' in ini_lines(c), 'settings %r' % ini_lines(c))


def version_records(c):
    # both programs describe themselves in English and Japanese, with their build
    c.install_tool('real' if c.runner.args.tool else 'stub')
    programs = [('Orvane.exe', 'Orvane')] + ([('OrvaneC.exe', 'OrvaneC')] if c.runner.args.tool else [])
    for program, name in programs:
        c.step('version', c.win(program), '040904b0', 'FileDescription', '(%d-bit)' % c.runner.bits)
        c.step('version', c.win(program), '041104b0', 'FileDescription', '(%dビット版)' % c.runner.bits)
        c.step('version', c.win(program), '040904b0', 'ProductVersion', '0.80')
        c.step('version', c.win(program), '040904b0', 'InternalName', name)
        c.step('version', c.win(program), '041104b0', 'LegalCopyright', 'Copyright')


def icon_images(runner):
    """The icon holds 16, 24, 32, 48 and 256 pixel images in 32-bit colour."""
    import struct
    icon = os.path.join(os.path.dirname(runner.args.frontend), 'frontend', 'orvane.ico')
    with open(icon, 'rb') as source:
        data = source.read()
    count = struct.unpack('<HHH', data[:6])[2]
    entries = [struct.unpack('<BBBBHHII', data[6 + 16 * i:22 + 16 * i]) for i in range(count)]
    sizes = sorted((e[0] or 256, e[5]) for e in entries)
    if sizes != [(16, 32), (24, 32), (32, 32), (48, 32), (256, 32)]:
        runner.failures.append('icon_images')
        print('  FAIL %-40s %s' % ('icon_images', sizes), flush=True)
    else:
        print('  ok   %-40s' % 'icon_images', flush=True)


def wider_japanese_font(c):
    # where MS PGothic is missing the dialogs fall back on a wider font: the labels stay whole
    subprocess.run(['wine', 'reg', 'add', r'HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements', '/v',
                    'ＭＳ Ｐゴシック', '/t', 'REG_SZ', '/d', 'IPAGothic', '/f'], env=c.runner.screen.env(), check=True,
                   timeout=120, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    c.cleanups.append(lambda: subprocess.run(
        ['wine', 'reg', 'add', r'HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements', '/v', 'ＭＳ Ｐゴシック', '/t',
         'REG_SZ', '/d', 'IPAPGothic', '/f'], env=c.runner.screen.env(), timeout=120,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    c.install_tool('stub')
    write_pdf(c.path('hold.pdf'))
    c.start()
    c.step('layout', 'main', 'main-wider-font')
    c.shot('main-wider-font')
    c.step('set', FILE_BOX, c.win('hold.pdf'))
    c.step('click', ROTATE)
    c.step('progress', 'Orvane')
    c.step('label', c.texts['creating'])
    c.step('layout', 'progress', 'progress-wider-font')
    c.step('cancel')
    c.step('box', c.texts['break'], 'ok')
    c.step('key', 'esc')
    c.step('ended', 0)

def run_all(runner):
    english = runner.language == 'en'
    if not runner.args.only:
        help_lists_outcomes(runner)
        if english:
            manifests_declared(runner)
            icon_images(runner)
    runner.large_objects = 30000
    runner.scenario('first_start_esc', first_start_esc, check_first_start_esc)
    runner.scenario('dialog_shot_about_help', dialog_shot_and_about)
    for dpi in (96, 144):
        runner.scenario('dialog_layout_%d' % dpi, dialog_layout(dpi))
    runner.scenario('dpi_change', dpi_change)
    runner.scenario('missing_file_and_tool', missing_file_and_tool, check_missing_file_and_tool)
    runner.scenario('long_typed_path', long_typed_path('stub'), check_long_typed_path)
    if runner.args.tool:
        runner.scenario('long_path_real_tool', long_typed_path('real'), check_long_path_real_tool)
    runner.scenario('progress_and_cancel_stub', progress_and_cancel_stub, check_stub_break)
    if runner.args.tool:
        runner.scenario('single_run_real', single_run_real, check_single_run_real)
        runner.scenario('drop_run_real', drop_run_real, check_drop_run_real)
        runner.scenario('cancel_real_large_file', cancel_real_large_file, check_cancel_real)
        runner.scenario('encrypted_real', encrypted_real, check_encrypted_real)
        runner.scenario('page_choices_real', page_choices_real, check_page_choices_real)
        runner.scenario('upright_real', upright_real, check_upright_real)
    else:
        print('  skip the runs of the real tool: it is not built', flush=True)
    runner.scenario('drop_page_question', drop_page_question, check_drop_page_question)
    runner.scenario('drop_run_statuses', drop_run_statuses, check_drop_run_statuses)
    runner.scenario('single_run_statuses', single_run_statuses, check_single_run_statuses)
    runner.scenario('browse_for_files', browse_for_files, check_browse_for_files)
    runner.scenario('help_pages', help_pages, check_help_pages)
    runner.scenario('keyboard', keyboard, check_keyboard)
    runner.scenario('page_choices_and_upright', page_choices_and_upright, check_page_choices_and_upright)
    runner.scenario('start_file_in_drop_mode', start_file_in_drop_mode, check_start_file_in_drop_mode)
    runner.scenario('version_records', version_records)
    if not english:
        runner.scenario('two_byte_folder_表', two_byte_folder, check_two_byte_folder, locale='ja_JP.UTF-8')
        runner.scenario('wider_japanese_font', wider_japanese_font)
        if runner.args.path_check:
            runner.run_path_check()
    if english:
        # the rest does not depend on the language
        runner.scenario('settings_round_trip', settings_round_trip, check_settings_round_trip)
        runner.scenario('user_settings_first', user_settings_first, check_user_settings_first)
        # Wine takes the host's names in the locale's character set: C.UTF-8 spells them all,
        # while the programs' code page stays the English one
        runner.scenario('code_page_names', names_beyond_the_code_page, check_names_beyond_the_code_page,
                        locale='C.UTF-8')
        runner.scenario('dead_runs_removed', dead_runs_removed, check_dead_runs_removed)
        runner.scenario('batch_replace_and_large_file', batch_replace_and_large_file,
                        check_batch_replace_and_large_file)
        for name, content, button, drag, position in SETTINGS_CASES:
            build, check = settings_case(content, button, drag, position)
            runner.scenario('settings_' + name, build, check)
        runner.scenario('progress_edge_values', progress_edge_values)
        runner.scenario('switch_overrides', switch_overrides)
        runner.scenario('settings_file_impossible', settings_file_impossible)
        runner.scenario('other_program_name', other_program_name, check_other_program_name)
        runner.scenario('drive_root_folder', drive_root_folder, check_drive_root_folder)
        runner.scenario('help_falls_back', help_falls_back, check_help_falls_back)
        runner.scenario('drop_with_drop_mode_off', drop_with_drop_mode_off, check_nothing_started)
        runner.scenario('option_file_lines', option_file_lines, check_option_file_lines)
        runner.scenario('drop_run_without_tool', drop_run_without_tool, check_nothing_started)
