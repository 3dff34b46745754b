"""What every scenario does with the running program, as a user would: start
it on a medium with fresh settings, open a series from the study list, open
menus by clicking their titles and items, click toolbar buttons, open the
image's context menu, press keys and turn the wheel (XTest), and read the
screen back to compare a tile with DCMTK's rendering of the same image.

The program is started with QY_MENU_TRACE set: each menu level it shows is
then written to standard error with its items' places, ids, states and texts
(the menu bar's titles and the toolbars' buttons too), so that clicks land
on items found by their text or command; with QY_MEASURE_TRACE: each
measurement label's text and the Pixel values dialog's fields; the status
bar's messages (and its indicator panes' texts) come with the menus; with
QY_BAR_TRACE: the contrast bars' fields and curve; with QY_TEXT_TRACE: the
texts drawn on the tiles, what each calliper covered and where each
localizer inset was drawn.
Screenshots and input go through tests/e2e/xscreen.py's second X
connection. A scenario script is run as `NAME.py PROGRAM WORK` under
tests/platform-x11/xvfb.sh; it prints PASS and exits 0, or leaves
WORK/NAME-failure.png and the program's log and exits non-zero.
"""
import os
import shutil
import subprocess
import sys
import time

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import xscreen  # noqa: E402
from xscreen import Failure, poll  # noqa: E402

MEDIA_SCRIPT = os.path.join(HERE, "make_media.py")
RIGHT_BUTTON, WHEEL_UP, WHEEL_DOWN = 3, 4, 5
LEVEL_TOLERANCE = 1
START_SECONDS = 60
STEP_SECONDS = 10
NATIVE_TRIES = 3
EXIT_SECONDS = 30
# What UndefinedBehaviorSanitizer and AddressSanitizer start their reports with.
SANITIZER_MARKS = (": runtime error: ", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer")


def media(work):
    """The suite's media folder (made once per run; a fixture test makes it
    first under CTest)."""
    folder = os.path.join(os.path.dirname(os.path.abspath(work)), "media")
    subprocess.run([sys.executable, MEDIA_SCRIPT, folder], check=True)
    return folder


def big_medium(work, name, *shape):
    """A medium of tests/support/make_big_dicomdir.py (its arguments after
    the DICOMDIR's path), made once per work folder and shape."""
    folder = os.path.join(os.path.abspath(work), name + "-medium")
    done = os.path.join(folder, "made")
    made = " ".join(str(a) for a in shape)
    if not os.path.exists(done) or open(done).read() != made:
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        generator = os.path.join(ROOT, "tests", "support", "make_big_dicomdir.py")
        subprocess.run([sys.executable, generator, os.path.join(folder, "DICOMDIR")]
                       + [str(a) for a in shape], check=True, stdout=subprocess.DEVNULL)
        with open(done, "w") as mark:
            mark.write(made)
    return folder


def render(image_file, out, frame=1, options=()):
    """dcm2pnm's 8-bit rendering of a frame in the file's first window, with
    extra options (turns, flips, another window) as a grey array."""
    subprocess.run(["dcm2pnm", "--use-window", "1", "--frame", str(frame), "--write-raw-pnm"]
                   + list(options) + [image_file, out], check=True, capture_output=True)
    return np.array(Image.open(out).convert("L"))


def strip_mnemonic(text):
    return text.replace("&&", "\0").replace("&", "").replace("\0", "&").split("\t")[0]


class MenuItem:
    def __init__(self, fields):
        # item LEVEL INDEX ID FLAGS X Y W H TEXT
        self.level, self.index, self.id = int(fields[0]), int(fields[1]), int(fields[2])
        self.flags = fields[3]
        self.x, self.y, self.w, self.h = (int(v) for v in fields[4:8])
        self.text = fields[8] if len(fields) > 8 else ""
        self.label = strip_mnemonic(self.text)

    @property
    def enabled(self):
        return "g" not in self.flags

    @property
    def checked(self):
        return "c" in self.flags

    @property
    def popup(self):
        return "p" in self.flags

    @property
    def separator(self):
        return "s" in self.flags

    def centre(self):
        return self.x + self.w // 2, self.y + self.h // 2

    def __repr__(self):
        return "<%s %d %s>" % (self.label or "?", self.id, self.flags)


class Session:
    """One run of the program on a medium, with fresh settings."""

    def __init__(self, program, work, name):
        self.program, self.name = program, name
        self.work = os.path.abspath(work)
        os.makedirs(self.work, exist_ok=True)
        self.display = os.environ["DISPLAY"]
        self.log_path = os.path.join(self.work, name + ".log")
        self.proc = None
        self.log_offset = 0
        self.bar = {}
        self.buttons = {}  # command: (x, y, width, height, enabled, checked) as last painted
        self.menu_open = False  # a menu shown and not yet said closed
        self.list = xscreen.StudyListSession(self.display)
        self.tile = None  # (x, y, w, h) of the tile's image on the screen
        self.started = time.monotonic()

    # --- the program ------------------------------------------------------------------------
    def root_with_config(self, config, files=None):
        """A root folder of the program's own (KORVENT_MM_ROOT_FOLDER) whose
        etc/ holds the program's files and an AppConfig.ini of config
        ({section: {key: value}}): a site's configuration; and files ({name:
        text}) beside it (the site's default settings, for one)."""
        root = os.path.join(self.work, self.name + "-root")
        shutil.rmtree(root, ignore_errors=True)
        shutil.copytree(os.path.join(os.path.dirname(os.path.abspath(self.program)), "etc"),
                        os.path.join(root, "etc"))
        with open(os.path.join(root, "etc", "AppConfig.ini"), "w") as ini:
            for section, values in config.items():
                ini.write("[%s]\n" % section)
                for key, value in values.items():
                    ini.write("%s=%s\n" % (key, value))
        for name, text in (files or {}).items():
            with open(os.path.join(root, "etc", name), "w") as f:
                f.write(text)
        return root + "/"

    def start(self, medium, config=None, traces=True, files=None, env=None):
        """Starts the program on medium; without traces it writes only what
        it writes for a user; env ({name: value}) adds to its environment."""
        extra = env or {}
        # Fresh settings, and sockets of its own: no other instance (another
        # scenario, a user's) takes this start over.
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.work, self.name + "-config"),
                   HOME=os.path.join(self.work, self.name + "-home"),
                   XDG_RUNTIME_DIR=xscreen.runtime_folder())
        if traces:
            env.update(QY_MENU_TRACE="1", QY_MEASURE_TRACE="1", QY_BAR_TRACE="1", QY_TEXT_TRACE="1")
        env.update(extra)
        if config or files:
            env["KORVENT_MM_ROOT_FOLDER"] = self.root_with_config(config or {}, files)
        for folder in (env["XDG_CONFIG_HOME"], env["HOME"]):
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder, mode=0o700)
        self.proc_env = env
        self.closed = False
        self.log_offset = 0
        self.menu_open = False
        self.log = open(self.log_path, "w")
        self.proc = subprocess.Popen([self.program, medium], env=env, stdout=self.log,
                                     stderr=subprocess.STDOUT)

    def close(self):
        """Closes the main window with its close button; the program must end with 0."""
        self.close_menus()
        self.list.close_main_window()
        self.ended()

    def ended(self, seconds=EXIT_SECONDS):
        """The program, told to quit, must end within seconds with status 0 and
        no sanitizer's report in its log."""
        try:
            status = self.proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            raise Failure("the program was still running %g s after it was told to quit" % seconds)
        self.closed = True
        if status != 0:
            raise Failure("the program exited with status %d" % status)
        # A sanitizer's report from another thread while the program ends may
        # lose the race with its exit status.
        with open(self.log_path, "rb") as log:
            for line in log.read().decode("utf-8", "replace").splitlines():
                if any(mark in line for mark in SANITIZER_MARKS):
                    raise Failure("the program reported: %s" % line.strip())

    def kill(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def first_patient(self):
        """Clicks the splash away (it lies over the study list and goes at the
        first click) and waits for the first patient row, which it answers."""
        poll("the study list window", START_SECONDS,
             lambda: xscreen.window_rect(self.display, xscreen.STUDY_LIST_TITLE), 0.05)
        height, width = xscreen.screenshot(self.display).shape[:2]
        xscreen.click(self.display, width // 2, height // 2)
        return self.list.wait_patient(START_SECONDS)

    def run(self, body):
        """Runs body(self), then closes; on a failure leaves a screenshot."""
        try:
            body(self)
            if not self.closed:
                self.close()
        except (Failure, subprocess.TimeoutExpired, AssertionError) as error:
            shot = os.path.join(self.work, self.name + "-failure.png")
            self.list.save_shot(shot)
            self.kill()
            sys.exit("FAIL %s: %s (screenshot %s, log %s)" % (self.name, error, shot,
                                                              self.log_path))
        finally:
            self.kill()
        print("PASS %s in %.1f s" % (self.name, time.monotonic() - self.started))

    # --- the program's trace ----------------------------------------------------------------
    def _new_lines(self):
        with open(self.log_path, "rb") as log:
            log.seek(self.log_offset)
            data = log.read()
        end = data.rfind(b"\n") + 1  # whole lines only
        self.log_offset += end
        lines = data[:end].decode("utf-8", "replace").splitlines()
        for line in lines:
            if line.startswith("qyvu-toolbar: "):
                fields = [int(v) for v in line.split()[1:]]
                self.buttons[fields[0]] = tuple(fields[1:])
            if line.startswith("qyvu-menu: level 0 "):
                self.menu_open = True
            elif line == "qyvu-menu: closed":
                self.menu_open = False
            if line.startswith("qyvu-menu: bar "):
                parts = line.split(" ", 7)
                index = int(parts[2])
                if index == 0:
                    self.bar = {}
                self.bar[index] = (int(parts[3]), int(parts[4]), int(parts[5]), int(parts[6]),
                                   strip_mnemonic(parts[7] if len(parts) > 7 else ""))
        return lines

    def mark(self):
        """Forgets the trace so far: what comes after is the next action's."""
        self._new_lines()

    def wait_level(self, level, seconds=STEP_SECONDS):
        """The items of the next menu level `level` shown after the mark (its
        lines may come in several reads: the level's line gives their count)."""
        state = {"count": None, "items": []}

        def probe():
            for line in self._new_lines():
                if line.startswith("qyvu-menu: level %d " % level):
                    state["count"], state["items"] = int(line.split()[-1]), []
                elif line.startswith("qyvu-menu: item %d " % level) and state["count"]:
                    state["items"].append(MenuItem(line[len("qyvu-menu: item "):].split(" ", 8)))
            return state["count"] is not None and len(state["items"]) >= state["count"]
        poll("menu level %d" % level, seconds, probe, 0.02)
        return state["items"]

    def wait_trace(self, prefix, accept=bool, seconds=STEP_SECONDS):
        """The first line after the mark that starts with prefix and whose
        rest accept takes (the rest)."""
        found = []

        def probe():
            for line in self._new_lines():
                if line.startswith(prefix) and not found and accept(line[len(prefix):]):
                    found.append(line[len(prefix):])
            return bool(found)
        poll("a line %r" % prefix, seconds, probe, 0.02)
        return found[0]

    # --- study list and series window -------------------------------------------------------
    def open_series(self, reference):
        """Opens the medium's first series from the study list, chooses zoom 1
        (the toolbar's size-mode palette), waits for reference (grey) on the
        screen and keeps its rectangle as the tile."""
        patient = self.list.wait_patient(START_SECONDS)
        self.mark()
        self.list.open_first_series(patient, START_SECONDS)
        return self.show_native(reference)

    def show_native(self, reference):
        """Chooses zoom 1 (the toolbar's size-mode palette), waits for
        reference (grey) on the screen and keeps its rectangle as the tile."""
        # A choice not taken (the button still shows the fit mode: the
        # click missed the palette) is made again. A choice taken (the button
        # left the fit mode) is not: its picture only comes late, as on a
        # loaded machine.
        for attempt in range(NATIVE_TRIES):
            self.list.set_native_zoom(START_SECONDS)
            try:
                x, y = self.list.wait_image(reference, LEVEL_TOLERANCE, STEP_SECONDS, 0.05)
                break
            except Failure:
                if attempt == NATIVE_TRIES - 1:
                    raise
                self.key("Escape")
                if not self.list.shows_fit_mode():
                    x, y = self.list.wait_image(reference, LEVEL_TOLERANCE, START_SECONDS, 0.05)
                    break
        h, w = reference.shape
        self.tile = (x, y, w, h)
        self.move_to_tile()
        return self.tile

    def tile_centre(self):
        x, y, w, h = self.tile
        return x + w // 2, y + h // 2

    def move_to_tile(self):
        xscreen.connection(self.display).move(*self.tile_centre())

    def grab_tile(self):
        return xscreen.grab(self.display, self.tile)

    def tile_matches(self, reference, tolerance=LEVEL_TOLERANCE):
        """Whether the tile equals reference within tolerance (corner texts aside)."""
        shot = self.grab_tile()
        if shot is None or shot.shape[:2] != reference.shape:
            return False
        mask = xscreen.corner_free_mask(reference.shape)
        diff = np.abs(shot.astype(np.int16) - reference.astype(np.int16)[:, :, None]).max(axis=2)
        return bool(np.all(diff[mask] <= tolerance))

    def tile_difference(self, reference):
        """Largest difference of the tile from reference (corner texts aside)."""
        shot = self.grab_tile()
        mask = xscreen.corner_free_mask(reference.shape)
        diff = np.abs(shot.astype(np.int16) - reference.astype(np.int16)[:, :, None]).max(axis=2)
        return int(diff[mask].max())

    def wait_tile(self, reference, what, seconds=STEP_SECONDS):
        poll(what, seconds, lambda: self.tile_matches(reference), 0.02)

    def which(self, references, seconds=STEP_SECONDS):
        """The index of the reference the tile equals once it settles."""
        found = []

        def probe():
            for k, ref in enumerate(references):
                if self.tile_matches(ref):
                    found[:] = [k]
                    return True
            return False
        poll("the tile equal to one of %d references" % len(references), seconds, probe, 0.02)
        return found[0]

    # --- menus ------------------------------------------------------------------------------
    def bar_title(self, title):
        self._new_lines()
        for x, y, w, h, text in self.bar.values():
            if text == title:
                return x, y, w, h
        raise Failure("no menu title %r in the bar (%s)" % (
            title, [v[4] for v in self.bar.values()]))

    def open_menu(self, title):
        """Clicks a title of the menu bar once the menu before has closed (a
        click while the program still leaves a menu opens nothing, and a
        second click on a title closes what the first opened); its popup's
        items."""
        poll("the menu before closed", STEP_SECONDS, self.menus_closed, 0.02)
        x, y, w, h = self.bar_title(title)  # as the bar is now
        self.mark()
        xscreen.click(self.display, x + w // 2, y + h // 2)
        return self.wait_level(0)

    def menus_closed(self):
        """Whether the program has said that the last menu it showed closed."""
        self._new_lines()
        return not self.menu_open

    def close_menus(self, levels=1):
        """Escape for each open level, and once more for the bar's keyboard
        state that a popup of the bar leaves."""
        self.key(*["Escape"] * (levels + 1))
        time.sleep(0.1)

    def item(self, items, label):
        for it in items:
            if it.label == label:
                return it
        raise Failure("no item %r in %s" % (label, items))

    def open_sub(self, items, label, level):
        """Clicks a popup item; the items of the level it opens."""
        it = self.item(items, label)
        self.mark()
        xscreen.click(self.display, *it.centre())
        return self.wait_level(level)

    def menu_path(self, *labels):
        """Opens the bar's menu labels[0], its sub-menus labels[1:-1]; the
        last level's items (the menu stays open)."""
        items = self.open_menu(labels[0])
        for depth, label in enumerate(labels[1:]):
            items = self.open_sub(items, label, depth + 1)
        return items

    def choose(self, *labels):
        """Chooses the item labels[-1] of the menu path labels[:-1] by clicking
        it; fails when it is greyed."""
        items = self.menu_path(*labels[:-1])
        it = self.item(items, labels[-1])
        if not it.enabled:
            self.close_menus(len(labels) - 1)
            raise Failure("menu item %s is greyed" % " > ".join(labels))
        xscreen.click(self.display, *it.centre())
        self.move_to_tile()
        return it

    def context_menu(self):
        """Right click in the tile (released at once: the menu, not the stack
        drag); the menu's items."""
        self.mark()
        x11 = xscreen.connection(self.display)
        x11.move(*self.tile_centre())
        x11.click(RIGHT_BUTTON)
        return self.wait_level(0)

    # --- toolbar ----------------------------------------------------------------------------
    def find_button(self, command):
        """The command's toolbar button as the program last painted it:
        (x, y, width, height) on the screen when it is shown enabled, else
        None."""
        self._new_lines()
        place = self.buttons.get(command)
        return place[:4] if place and place[4] else None

    def button_checked(self, command):
        """Whether the command's toolbar button was last painted checked."""
        self._new_lines()
        place = self.buttons.get(command)
        return bool(place and place[5])

    def click_button(self, command, seconds=STEP_SECONDS):
        """Clicks the command's toolbar button once it is enabled."""
        x, y, w, h = poll("button %d enabled" % command, seconds,
                          lambda: self.find_button(command), 0.05)
        xscreen.click(self.display, x + w // 2, y + h // 2)
        self.move_to_tile()

    # --- dragging -----------------------------------------------------------------------------
    def drag(self, start, end, button=xscreen.LEFT_BUTTON, hold=0.7, steps=10):
        """Presses button at start, holds it past the double-click time (a
        drag's mode starts then), moves to end in steps and releases."""
        x11 = xscreen.connection(self.display)
        x11.move(*start)
        x11.press(button)
        time.sleep(hold)
        for k in range(1, steps + 1):
            x11.move(start[0] + (end[0] - start[0]) * k // steps,
                     start[1] + (end[1] - start[1]) * k // steps)
            time.sleep(0.02)
        x11.release(button)

    # --- keys and wheel ---------------------------------------------------------------------
    def key(self, *strokes):
        xscreen.key(self.display, *strokes)

    def wheel(self, button, count=1):
        x11 = xscreen.connection(self.display)
        x11.move(*self.tile_centre())
        for _ in range(count):
            x11.click(button)
            time.sleep(0.02)


class LogTail:
    """The program's log lines from a place on (its end now, or start), read
    apart from the session's own reads: menus and toolbar clicks take lines
    too."""

    def __init__(self, s, start=None):
        self.path = s.log_path
        self.offset = os.path.getsize(self.path) if start is None else start

    def lines(self):
        with open(self.path, "rb") as log:
            log.seek(self.offset)
            data = log.read()
        end = data.rfind(b"\n") + 1  # whole lines only
        self.offset += end
        return data[:end].decode("utf-8", "replace").splitlines()


def main(name, body, medium="ct", config=None, files=None):
    """A scenario's entry: NAME.py PROGRAM WORK. The program starts on the
    suite's medium of that name and body(session) drives it."""
    if len(sys.argv) != 3:
        sys.exit("usage: %s.py PROGRAM WORK" % name)
    session = Session(sys.argv[1], sys.argv[2], name)
    session.media = media(sys.argv[2])
    session.start(os.path.join(session.media, medium), config, files=files)
    session.run(body)
