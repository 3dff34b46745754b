#!/usr/bin/python3
"""Drawing and picking shapes in a series window as a user does.

On a 300 x 200 image of square pixels with markers at known pixels, zoom 1:
- after each mouse-up (a length drawn, a rectangle drawn, the rectangle
  resized by a handle, moved by its outline) the view equals the same view
  after a full repaint forced from outside (the colour bar shown and hidden):
  no rubber band or handle box left, the finished shape there;
- a press two pixels off a line, or off a rectangle's edge, takes the shape:
  dragged from there, the shape moves and the window and level stay;
- two lengths ending at one marker have their labels apart on the screen;
- a text box typed "ABCDE" shows each letter while typing and all five kept;
- after the measuring buttons were tried, the menu bar's items work, and a
  right click after drawing opens the context menu whose items work;
- Image > Calibrate draws one calibration line; a true length typed in its
  dialog and applied rescales the next length measured (numpy's hypot of
  the markers times the pixel size it gives); a second Calibrate is refused
  with "This window already holds a calibration line."
"""
import os
import sys
import time

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import marked  # noqa: E402
import scenario  # noqa: E402
from scenario import Failure, poll, xscreen  # noqa: E402

LENGTH, ANGLE, PARALLEL, RECTANGLE, TEXT = 38085, 38086, 38049, 38038, 38036
CALIBRATE = 38091
CALIBRATION_REFUSED = "This window already holds a calibration line."
CALIBRATION_DIALOG = "Calibration"
# In the calibration dialog, from its top-left corner (its template's
# layout): the true length's field and the Apply button.
LENGTH_FIELD, APPLY_BUTTON = (195, 39), (209, 131)
TRUE_LENGTH = "50"
LENGTH_STEP = 0.05  # half the label's last digit
DRAG = {"hold": 0.1, "steps": 5}
OFF_OUTLINE = 2  # screen pixels beside a line's outline where a press takes it
MOVE_BY = 20  # screen pixels a picked shape is dragged
NEAR_LINE = 4  # screen pixels around a line that are its own (outline, handles)
TYPED = "ABCDE"
CARET_WIDTH = 2  # the editor's caret, no letter
GLYPH_WIDTH = 4  # the narrowest of TYPED's letters (a cut E is its stem)
DARK = 128  # the editor's text
HANDLE = 4  # how far a handle box reaches from the box's edge
CARET_PIXELS = 24  # the editor's caret, which moves


def same_after_repaint(s, what, last=None):
    """The view as the mouse-up left it (changed from last, when given)
    equals a freshly painted one; that view."""
    before = marked.settled(s)
    if last is not None and np.array_equal(before, last):
        raise Failure("%s changed nothing on the screen" % what)
    after = marked.forced_repaint(s)
    differ = np.any(before != after, axis=2)
    if differ.any():
        ys, xs = np.nonzero(differ)
        box = marked.view_box(s)
        shot = os.path.join(s.work, "%s-%s.png" % (s.name, what.replace(" ", "-")))
        Image.fromarray(np.concatenate([before, after], axis=1)).save(shot)
        raise Failure("after %s %d pixels differ from a full repaint, x %d..%d y %d..%d (%s)" % (
            what, differ.sum(), box[0] + xs.min(), box[0] + xs.max(), box[1] + ys.min(),
            box[1] + ys.max(), shot))
    print("%-34s -> equal to a full repaint (%d x %d pixels)" % (what, before.shape[1],
                                                                  before.shape[0]))
    return after


def debris(s):
    m = s.markers
    view = marked.settled(s)
    marked.tool(s, LENGTH)
    s.drag(m[(50, 50)], m[(250, 150)], **DRAG)
    view = same_after_repaint(s, "a length drawn", view)
    marked.tool(s, RECTANGLE)
    s.drag(m[(50, 150)], m[(150, 100)], **DRAG)
    view = same_after_repaint(s, "a rectangle drawn", view)
    # The rectangle is selected: its corner handle dragged out.
    corner = m[(150, 100)]
    s.drag(corner, (corner[0] + 30, corner[1] - 15), **DRAG)
    view = same_after_repaint(s, "the rectangle resized", view)
    left = m[(50, 150)]
    s.drag((left[0], left[1] - 20), (left[0] + 15, left[1] - 35), **DRAG)
    same_after_repaint(s, "the rectangle moved", view)
    marked.clear(s)


def pick_off_outline(s):
    """A press OFF_OUTLINE pixels beside a line, then beside a rectangle's
    left edge, with nothing selected: dragged from there, the shape moves
    and the window and level stay."""
    m = s.markers
    x0, y0 = s.tile[:2]
    for tool, (a, b), beside, kind in (
            (LENGTH, (m[(50, 150)], m[(250, 150)]), (0, OFF_OUTLINE), "a line"),
            (RECTANGLE, (m[(50, 50)], m[(150, 100)]), (-OFF_OUTLINE, 0), "a rectangle's edge")):
        marked.tool(s, tool)
        s.drag(a, b, **DRAG)
        marked.settled(s)
        s.key("Escape")  # nothing selected
        marked.settled(s)
        # On the line's middle, or the rectangle's left edge half-way down.
        at = ((a[0] + b[0]) // 2, a[1]) if tool == LENGTH else (a[0], (a[1] + b[1]) // 2)
        press = (at[0] + beside[0], at[1] + beside[1])
        s.drag(press, (press[0], press[1] + MOVE_BY), **DRAG)
        marked.settled(s)
        s.key("Escape")  # its handle boxes gone
        shot = marked.settled(s, s.tile)
        g, grey = marked.grey_of(shot)
        # The line, or the rectangle's top edge, MOVE_BY lower.
        moved = ~grey[a[1] + MOVE_BY - y0, a[0] - x0 + 10:b[0] - x0 - 10]
        ground = g[1, 1]
        print("press %d px beside %s and drag %d px: the shape moved (%d/%d pixels there), "
              "ground grey %d" % (OFF_OUTLINE, kind, MOVE_BY, moved.sum(), moved.size, ground))
        if not moved.all():
            raise Failure("%s did not move with a press %d px off it" % (kind, OFF_OUTLINE))
        if abs(int(ground) - marked.GROUND) > marked.GREY_TOLERANCE:
            raise Failure("the press beside %s changed the window (ground grey %d)" % (kind,
                                                                                        ground))
        marked.clear(s)


def near(shape, a, b, width):
    """Pixels of shape (h, w) within width of the segment a-b (tile coordinates)."""
    y, x = np.mgrid[0:shape[0], 0:shape[1]]
    a, b = np.array(a, float), np.array(b, float)
    d = b - a
    t = np.clip(((x - a[0]) * d[0] + (y - a[1]) * d[1]) / max(d @ d, 1), 0, 1)
    return np.hypot(x - a[0] - t * d[0], y - a[1] - t * d[1]) <= width


def ink_box(before, after, line, tile):
    """The box (x0, y0, x1, y1) of pixels coloured anew, off the new line."""
    x0, y0 = tile[:2]
    _, grey = marked.grey_of(after)
    new = np.any(before != after, axis=2) & ~grey
    new &= ~near(new.shape, (line[0][0] - x0, line[0][1] - y0),
                 (line[1][0] - x0, line[1][1] - y0), NEAR_LINE)
    ys, xs = np.nonzero(new)
    if len(xs) == 0:
        raise Failure("no label drawn beside the line")
    return int(xs.min()), int(ys.min()), int(xs.max()), int(ys.max())


def labels_apart(s):
    m = s.markers
    boxes = []
    before = marked.settled(s, s.tile)
    for start in ((50, 50), (50, 150)):
        marked.tool(s, LENGTH)
        line = (m[start], m[(250, 150)])
        s.drag(line[0], line[1], **DRAG)
        s.key("Escape")
        after = marked.settled(s, s.tile)
        boxes.append(ink_box(before, after, line, s.tile))
        before = after
    (a0, a1, a2, a3), (b0, b1, b2, b3) = boxes
    print("labels of two lengths ending at one marker: boxes %s and %s" % tuple(boxes))
    if a0 <= b2 and b0 <= a2 and a1 <= b3 and b1 <= a3:
        raise Failure("the labels overlap: %s and %s" % tuple(boxes))
    marked.clear(s)


def glyph_runs(ink):
    """Widths of the runs of columns holding ink (a bool array), those as
    thin as a caret left out."""
    columns = np.concatenate([[False], ink.any(axis=0), [False]])
    edges = np.flatnonzero(columns[1:] != columns[:-1])
    widths = edges[1::2] - edges[0::2]
    return [int(w) for w in widths if w > CARET_WIDTH]


def editor_text(shot):
    """The dark pixels inside the white editor (its edges, where the handles
    of the box show, left out)."""
    white = np.all(shot == 255, axis=2)
    ys, xs = np.nonzero(white)
    inside = np.zeros(white.shape, dtype=bool)
    if len(xs):
        inside[ys.min() + HANDLE:ys.max() - HANDLE, xs.min() + HANDLE:xs.max() - HANDLE] = True
    return inside & np.all(shot < DARK, axis=2)


def text_box(s):
    """Typed letters each show in the growing editor, and all of them in the
    kept box once a click beside it ends the typing."""
    m = s.markers
    x0, y0 = s.tile[:2]
    bare = marked.settled(s, s.tile)
    marked.tool(s, TEXT)
    at = m[(50, 50)]
    s.drag(at, (at[0] + 30, at[1] + 15), **DRAG)
    dark = editor_text(marked.settled(s, s.tile))
    for count in range(1, len(TYPED) + 1):
        # Each letter comes beside the ones before, which stay where they
        # were (only the caret moves).
        s.key("shift+" + TYPED[count - 1].lower())
        now = editor_text(marked.settled(s, s.tile))
        new, lost = now & ~dark, dark & ~now
        xs = np.flatnonzero(new.any(axis=0))
        width = int(xs.max() - xs.min() + 1) if len(xs) else 0
        if width < GLYPH_WIDTH or lost.sum() > CARET_PIXELS:
            raise Failure("typing %r: the new letter %d pixels wide, %d pixels of the text "
                          "before gone" % (TYPED[:count], width, lost.sum()))
        dark = now
    print("typing %r: the editor shows each letter typed so far" % TYPED)
    xscreen.click(s.display, *m[(250, 150)])  # beside the box: the typing is kept
    time.sleep(marked.SETTLE_SECONDS)
    s.key("Escape")  # nothing selected
    shot = marked.settled(s, s.tile)
    _, grey = marked.grey_of(shot)
    ink = np.any(shot != bare, axis=2) & ~grey
    ys, xs = np.nonzero(ink)
    if len(xs) == 0:
        raise Failure("no text kept after the click beside the editor")
    runs = glyph_runs(ink[ys.min():ys.max() + 1, xs.min():xs.max() + 1])
    print("kept text: %d glyphs, widths %s, at x %d..%d y %d..%d" % (
        len(runs), runs, x0 + xs.min(), x0 + xs.max(), y0 + ys.min(), y0 + ys.max()))
    if len(runs) != len(TYPED) or min(runs) < GLYPH_WIDTH:
        raise Failure("the kept text does not show %r whole: glyph widths %s" % (TYPED, runs))
    marked.clear(s)


def colour_bar_checked(s):
    items = s.menu_path("Window")
    s.close_menus()
    return s.item(items, "Colour Bar").checked


def menus_after_tools(s):
    """A right click after drawing with a tool opens the context menu and its
    item works; after the measuring buttons were tried the bar's menus work."""
    m = s.markers
    marked.tool(s, LENGTH)
    s.drag(m[(50, 50)], m[(250, 50)], **DRAG)
    marked.settled(s)
    items = s.context_menu()
    bar = next((it for it in items if it.id == marked.COLOUR_BAR and not it.popup), None)
    if bar is None:
        raise Failure("the context menu after drawing has no colour bar item: %s" % items)
    xscreen.click(s.display, *bar.centre())
    poll("the colour bar on after its context menu item", scenario.STEP_SECONDS,
         lambda: colour_bar_checked(s), 0.1)
    print("right click after drawing a length -> context menu (%d items); its Colour bar "
          "item shows the bar" % len(items))
    s.choose("Window", "Colour Bar")
    for command in (LENGTH, ANGLE, PARALLEL, LENGTH):
        s.click_button(command)
        time.sleep(0.1)
    s.choose("Window", "Colour Bar")
    poll("the colour bar on from the Window menu after the measuring buttons",
         scenario.STEP_SECONDS, lambda: colour_bar_checked(s), 0.1)
    s.choose("Window", "Colour Bar")
    poll("the colour bar off again", scenario.STEP_SECONDS, lambda: not colour_bar_checked(s),
         0.1)
    print("measuring buttons tried -> Window > Colour Bar works at the first click")
    marked.clear(s)


def calibration(s):
    """One calibration line sets the pixel size: a length typed in its
    dialog and applied rescales the lengths measured after; a second
    Calibrate is refused on the status bar."""
    m = s.markers
    s.choose("Image", "Calibrate")
    poll("the calibration tool on", scenario.STEP_SECONDS, lambda: s.button_checked(CALIBRATE),
         0.05)
    a, b = (50, 150), (250, 150)
    marked.labels_of(s, lambda: s.drag(m[a], m[b], **DRAG))
    x, y, _, _ = poll("the calibration dialog", scenario.STEP_SECONDS,
                      lambda: xscreen.window_rect(s.display, CALIBRATION_DIALOG), 0.05)
    xscreen.click(s.display, x + LENGTH_FIELD[0], y + LENGTH_FIELD[1])
    typed = "Cal. %.1f mm" % float(TRUE_LENGTH)
    texts = marked.labels_of(s, lambda: s.key(*TRUE_LENGTH), final=lambda t: t[-1] == typed)
    xscreen.click(s.display, x + APPLY_BUTTON[0], y + APPLY_BUTTON[1])
    size = float(TRUE_LENGTH) / (b[0] - a[0])  # square pixels
    print("calibration line over %d pixels, %s mm typed: label %r" % (b[0] - a[0], TRUE_LENGTH,
                                                                       texts[-1]))
    if texts[-1] != typed:
        raise Failure("the calibration line's label %r after typing %s" % (texts[-1],
                                                                           TRUE_LENGTH))
    marked.tool(s, LENGTH)
    c, d = (50, 50), (250, 150)
    exact = np.hypot(d[0] - c[0], d[1] - c[1]) * size

    def length(text):
        numbers = marked.NUMBER.findall(text)
        return float(numbers[0]) if numbers else float("nan")

    texts = marked.labels_of(s, lambda: s.drag(m[c], m[d], **DRAG),
                             final=lambda t: abs(length(t[-1]) - exact) <= LENGTH_STEP)
    shown = length(texts[-1])
    print("a length after the calibration: %r, exact %.3f mm" % (texts[-1], exact))
    if abs(shown - exact) > LENGTH_STEP:
        raise Failure("a length after the calibration shows %r, not %.3f mm" % (texts[-1], exact))
    s.mark()
    s.choose("Image", "Calibrate")
    # (The menu items' tips come first on the status bar.)
    status = s.wait_trace(marked.STATUS_PREFIX, lambda text: text == CALIBRATION_REFUSED)
    time.sleep(marked.SETTLE_SECONDS)
    if s.button_checked(CALIBRATE):
        raise Failure("a second calibration line was started")
    print("second Image > Calibrate -> status %r, no second line" % status)


def body(s):
    marked.open_marked(s)
    debris(s)
    pick_off_outline(s)
    labels_apart(s)
    text_box(s)
    menus_after_tools(s)
    calibration(s)  # last: its dialog stays open over the toolbars


if __name__ == "__main__":
    scenario.main("measure_drawing", body, medium="square")
