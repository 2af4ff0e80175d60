#!/usr/bin/python3
"""The key editor's page in a real browser, used as a person uses it.

A 1280x720 clip of 24 frames with two white squares whose places are known
is made here; quenfel writes the page for it; headless chromium, driven by
selenium, draws a key's rectangle at the first and the last frame by
dragging, adds a key in the middle, nudges it with the arrow keys and plays
the path. The
fields and the keys text must say what was drawn, the page's path must be
the command's own (quenfel_path_margins) for every easing curve, and the
keys file the page saves, rendered with the command line the page shows,
must put the squares where the page's rectangles say. The saved file then
goes round: given back to quenfel --key-editor, and opened in the page. The
page's reader of keys files is held to the command's table of the grammar
(tests/cli/keys-grammar.tsv), and a clip whose name holds a tab, a newline
and a byte that is not UTF-8 is named printable on the page, and as it is in
its command line, which bash runs. On a page without keys, each kind of change
to the keys (a drawing, a move, a resize, a field, a key added, deleted,
dragged in time and pasted) is undone and redone by the keys and the
buttons; on a 3840x2160 clip the page zooms to the source's pixels, shows
the full-size picture and places a corner to one of them; and a long clip's
frames without a picture show the nearest, marked.

Usage: key_editor_test.py QUENFEL QUENFEL_PATH_MARGINS
QUENFEL_SCREENSHOT=FILE.png keeps a picture of the page. Exit status 77 (a
skip for ctest) when chromium, its driver or selenium is missing.
"""
import os
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import time

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select
except ImportError:
    selenium_found = False
else:
    selenium_found = True

W, H, FRAMES = 1280, 720, 24
OUT_W, OUT_H = 640, 360
SQUARES = [(300, 200), (900, 500)]  # centres of 32x32 squares, in source pixels
SIDE = 32
EASES = ["linear", "in", "out", "in-out"]
GRAMMAR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli", "keys-grammar.tsv")


def fail(message):
    print("key_editor_test: " + message, file=sys.stderr)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


def write_clip(path):
    """4:2:0 frames: coloured bars (luma 40 to 120) and the two white squares."""
    luma = bytearray(W * H)
    for y in range(H):
        for x in range(W):
            luma[y * W + x] = 40 + (x * 5 // W) * 20
    for cx, cy in SQUARES:
        for y in range(cy - SIDE // 2, cy + SIDE // 2):
            luma[y * W + cx - SIDE // 2:y * W + cx + SIDE // 2] = b"\xeb" * SIDE
    cw, ch = W // 2, H // 2
    u = bytes((60 + (x * 5 // cw) * 30) % 256 for x in range(cw)) * ch
    v = bytes(200 - (x * 5 // cw) * 25 for x in range(cw)) * ch
    with open(path, "wb") as f:
        f.write(b"YUV4MPEG2 W%d H%d F25:1 Ip A1:1 C420jpeg\n" % (W, H))
        for _ in range(FRAMES):
            f.write(b"FRAME\n" + bytes(luma) + u + v)


def read_lumas(path, w, h):
    """The luma planes of a 4:2:0 y4m file."""
    data = open(path, "rb").read()
    at = data.index(b"\n") + 1
    frame = w * h + 2 * (w // 2) * (h // 2)
    planes = []
    while at < len(data):
        check(data[at:at + 6] == b"FRAME\n", "%s: a frame expected at byte %d" % (path, at))
        at += 6
        planes.append(data[at:at + w * h])
        at += frame
    return planes


def square_centres(luma, w, h):
    """Centres of the bright pixels left and right of the middle, in pixels."""
    sums = [[0, 0, 0], [0, 0, 0]]
    for y in range(h):
        row = luma[y * w:(y + 1) * w]
        for x in range(w):
            if row[x] > 180:
                s = sums[0 if x < w // 2 else 1]
                s[0] += x + 0.5
                s[1] += y + 0.5
                s[2] += 1
    return [(s[0] / s[2], s[1] / s[2]) if s[2] else None for s in sums]


def start_browser(downloads):
    options = webdriver.ChromeOptions()
    # Pictures from file: URLs may be read back from a canvas: the test looks at what is drawn.
    for a in ["--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1500,1000",
              "--disable-dev-shm-usage", "--force-device-scale-factor=1", "--allow-file-access-from-files"]:
        options.add_argument(a)
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    return driver


def value(driver, element_id):
    return driver.find_element(By.ID, element_id).get_attribute("value")


def rect_field(driver):
    """The rectangle field as (w, h, x, y) in hundredths."""
    text = value(driver, "rect")
    w, rest = text.split("x")
    h, x, y = rest.split("+")
    return tuple(round(float(p) * 100) for p in (w, h, x, y))


def go_to(driver, n):
    field = driver.find_element(By.ID, "frame")
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys(str(n), Keys.TAB)
    driver.find_element(By.TAG_NAME, "h1").click()  # the keys go to the page again
    check(driver.execute_script("return Number(document.getElementById('frame').value)") == n,
          "the page did not go to frame %d" % n)


def actions(driver):
    """Actions that move the pointer at once: a drag is its three moves."""
    return ActionChains(driver, duration=0)


def stage_offset(driver, p, w=W, h=H):
    """Source point p of a w x h clip as selenium's offset from the stage's
    centre, in the part of the frame the page's zoom shows."""
    box = driver.execute_script("const b = document.getElementById('stage').getBoundingClientRect();"
                                "const v = viewRect(); return [b.width, b.height, v.x, v.y, v.w, v.h];")
    return (round((p[0] * 100 - box[2]) / box[4] * box[0] - box[0] / 2),
            round((p[1] * 100 - box[3]) / box[5] * box[1] - box[1] / 2))


def drag(driver, start, end, w=W, h=H):
    """Drags on the frame from one source point to another."""
    stage = driver.find_element(By.ID, "stage")
    a, b = stage_offset(driver, start, w, h), stage_offset(driver, end, w, h)
    mid = ((a[0] + b[0]) // 2, (a[1] + b[1]) // 2)
    actions(driver).move_to_element_with_offset(stage, *a).click_and_hold() \
        .move_to_element_with_offset(stage, *mid).move_to_element_with_offset(stage, *b).release().perform()


def hundredths(v):
    whole, frac = divmod(v, 100)
    return str(whole) if frac == 0 else "%d.%s" % (whole, ("%02d" % frac).rstrip("0"))


def rect_text(r):
    return "%sx%s+%s+%s" % tuple(hundredths(p) for p in r)


def draw_key(driver, n, start, end):
    """Draws a rectangle at frame n and checks the fields against the drag."""
    go_to(driver, n)
    drag(driver, start, end)
    w, h, x, y = r = rect_field(driver)
    # The drag lands within a screen pixel (4/3 source pixels) of each end,
    # which lie on the output's shape, and the height follows that shape.
    check(abs(x - start[0] * 100) <= 150 and abs(y - start[1] * 100) <= 150,
          "frame %d: the rectangle starts at %s, the drag at %s" % (n, r, start))
    check(abs(x + w - end[0] * 100) <= 150, "frame %d: the rectangle %s ends far from the drag's %s" % (n, r, end))
    check(abs(h - w * OUT_H / OUT_W) <= 1, "frame %d: the rectangle %s has not the output's shape" % (n, r))
    margins = [value(driver, e) for e in ("top", "bottom", "left", "right")]
    want = [hundredths(y), hundredths(H * 100 - y - h), hundredths(x), hundredths(W * 100 - x - w)]
    check(margins == want, "frame %d: the margin fields say %s, the rectangle %s" % (n, margins, want))
    check("%d %s" % (n, rect_text(r)) in value(driver, "keys-text").splitlines(),
          "frame %d: the keys text lacks the key %s" % (n, rect_text(r)))
    return r


def press(driver, *keys):
    actions(driver).send_keys(*keys).perform()


def with_control(driver, key, shift=False):
    chain = actions(driver).key_down(Keys.CONTROL)
    if shift:
        chain = chain.key_down(Keys.SHIFT)
    chain = chain.send_keys(key)
    if shift:
        chain = chain.key_up(Keys.SHIFT)
    chain.key_up(Keys.CONTROL).perform()


def key_lines(driver):
    return [l for l in value(driver, "keys-text").splitlines() if l and not l.startswith("#")]


def drag_in_time(driver, start, end):
    """Drags the mark of the key at frame `start` along the timeline to frame `end`."""
    timeline = driver.find_element(By.ID, "timeline")
    width = driver.execute_script("return arguments[0].getBoundingClientRect().width", timeline)
    def offset(n):
        return round(6 + n / (FRAMES - 1) * (width - 12) - width / 2)
    actions(driver).move_to_element_with_offset(timeline, offset(start), 0).click_and_hold() \
        .move_to_element_with_offset(timeline, (offset(start) + offset(end)) // 2, 0) \
        .move_to_element_with_offset(timeline, offset(end), 0).release().perform()


def check_undo(driver, page):
    """Each kind of change to the keys, undone and redone, by the keys and the buttons."""
    driver.get(page)
    check(key_lines(driver) == [], "a page made without keys shows keys")
    # The preview shows the whole frame before any key: the bars' colours, not black.
    lit = driver.execute_script("const g = document.getElementById('preview').getContext('2d');"
                                "const d = g.getImageData(0, 0, g.canvas.width, g.canvas.height).data;"
                                "let lit = 0; for (let i = 0; i < d.length; i += 4) lit += d[i] + d[i + 1] + d[i + 2] > 60;"
                                "return lit / (d.length / 4);")
    check(lit > 0.9, "without keys the preview is dark: %.2f of it lit" % lit)
    texts = [value(driver, "keys-text")]
    def changed(what):
        check(value(driver, "keys-text") != texts[-1], what + " did not change the keys")
        texts.append(value(driver, "keys-text"))
    draw_key(driver, 0, (100, 60), (1220, 690))
    changed("drawing")
    last = draw_key(driver, FRAMES - 1, (40, 20), (1000, 560))
    changed("drawing")
    centre = ((last[2] + last[0] / 2) / 100, (last[3] + last[1] / 2) / 100)
    drag(driver, centre, (centre[0] + 100, centre[1] + 50))
    changed("moving")
    drag(driver, ((last[2] + last[0]) / 100 + 100, (last[3] + last[1]) / 100 + 50), (900, 600))
    changed("resizing")
    go_to(driver, 12)
    field = driver.find_element(By.ID, "top")
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys("50", Keys.TAB)
    changed("a field")
    check(key_lines(driver)[1].startswith("12 ") and rect_field(driver)[3] == 5000,
          "the top field made no key at frame 12: %s" % key_lines(driver))
    # In a field, Ctrl+Z is the field's own: the keys stay.
    field = driver.find_element(By.ID, "left")
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys("7")
    with_control(driver, "z")
    check(value(driver, "keys-text") == texts[-1], "Ctrl+Z in a field undid a change to the keys")
    driver.find_element(By.TAG_NAME, "h1").click()
    go_to(driver, 6)
    driver.find_element(By.ID, "add-key").click()
    changed("adding")
    driver.find_element(By.ID, "delete-key").click()
    changed("deleting")
    # The key at 12 dragged in time: past its neighbour at 23 it stops a frame short.
    middle = key_lines(driver)[1].split()[1]
    drag_in_time(driver, 12, FRAMES + 3)
    changed("a drag in time")
    check(key_lines(driver)[1] == "%d %s" % (FRAMES - 2, middle) and value(driver, "frame") == str(FRAMES - 2),
          "dragged past the last key, the key at 12 became %s" % key_lines(driver))
    drag_in_time(driver, FRAMES - 2, 16)
    changed("a drag in time")
    # Copied at 16, pasted at 20 by the keys and at 3 by the button.
    go_to(driver, 16)
    with_control(driver, "c")
    go_to(driver, 20)
    with_control(driver, "v")
    changed("pasting")
    go_to(driver, 3)
    driver.find_element(By.ID, "paste-key").click()
    changed("pasting")
    lines = key_lines(driver)
    want = ["0", "3 " + middle, "16 " + middle, "20 " + middle, str(FRAMES - 1)]
    check(len(lines) == 5 and all(l == w or l.split()[0] == w for l, w in zip(lines, want)),
          "after copy and paste the keys are %s" % lines)
    # [ and ] step between keys.
    press(driver, "]", "]")
    check(value(driver, "frame") == "20", "] ] from frame 3 went to %s" % value(driver, "frame"))
    press(driver, "[")
    check(value(driver, "frame") == "16", "[ from frame 20 went to %s" % value(driver, "frame"))

    # Undone back to no keys, by Ctrl+Z and the button, each step showing the keys before it...
    for k in range(len(texts) - 2, -1, -1):
        if k % 2:
            with_control(driver, "z")
        else:
            driver.find_element(By.ID, "undo").click()
        check(value(driver, "keys-text") == texts[k], "undo %d: the keys are not as they were:\n%s" %
              (len(texts) - 1 - k, value(driver, "keys-text")))
    check(not driver.find_element(By.ID, "undo").is_enabled(), "with nothing to undo, Undo is offered")
    # ... and redone by Ctrl+Shift+Z, Ctrl+Y and the button.
    for k in range(1, len(texts)):
        if k % 3 == 0:
            with_control(driver, "z", shift=True)
        elif k % 3 == 1:
            with_control(driver, "y")
        else:
            driver.find_element(By.ID, "redo").click()
        check(value(driver, "keys-text") == texts[k], "redo %d: the keys are not as they were:\n%s" %
              (k, value(driver, "keys-text")))
    # A change after an undo leaves nothing to redo.
    with_control(driver, "z")
    go_to(driver, 9)
    driver.find_element(By.ID, "add-key").click()
    check(not driver.find_element(By.ID, "redo").is_enabled(), "a new change left something to redo")


def write_plain_clip(path, w, h, frames, dots=()):
    """A dark 4:2:0 clip of the given size with white pixels at `dots`."""
    luma = bytearray(b"\x20" * (w * h))
    for x, y in dots:
        luma[y * w + x] = 235
    chroma = b"\x80" * ((w // 2) * (h // 2) * 2)
    with open(path, "wb") as f:
        f.write(b"YUV4MPEG2 W%d H%d F25:1 Ip A1:1 C420jpeg\n" % (w, h))
        for _ in range(frames):
            f.write(b"FRAME\n" + bytes(luma) + chroma)


def stage_luma(driver, p, w, h):
    """The stage's brightness where the source point p is shown."""
    return driver.execute_script(
        "const v = viewRect(), g = document.getElementById('stage').getContext('2d');"
        "const d = g.getImageData(Math.floor((arguments[0] - v.x) / v.w * g.canvas.width),"
        "                         Math.floor((arguments[1] - v.y) / v.h * g.canvas.height), 1, 1).data;"
        "return (d[0] + d[1] + d[2]) / 3;", p[0] * 100, p[1] * 100)


def check_zoom(driver, quenfel, work):
    """On a 4K clip, zoomed in to the source's pixels: a corner placed to one
    of them, on a full-size picture."""
    w, h, dot = 3840, 2160, (1004, 604)
    clip = os.path.join(work, "4k.y4m")
    write_plain_clip(clip, w, h, 2, [dot])
    subprocess.run([quenfel, "--quiet", "--key-editor", os.path.join(work, "4k"), "--size", "1920x1080", clip],
                   check=True)
    driver.get("file://" + os.path.join(work, "4k", "index.html"))
    driver.find_element(By.ID, "lock").click()  # any shape: the corner goes where it is dragged
    drag(driver, (1010, 610), (3000, 1700), w, h)
    # Zoomed in by the wheel about the corner, which stays under the pointer...
    stage = driver.find_element(By.ID, "stage")
    driver.execute_script("window.wheeled = []; arguments[0].addEventListener('wheel', e => wheeled.push("
                          "{at: sourcePoint(e), x: e.clientX, y: e.clientY}), {capture: true})", stage)
    at = ScrollOrigin.from_element(stage, *stage_offset(driver, (1010, 610), w, h))
    for _ in range(4):
        actions(driver).scroll_from_origin(at, 0, -300).perform()
    zoom = driver.execute_script("return view.zoom")
    check(zoom == 32, "the wheel zoomed to %s, not to 32 (a source pixel 8 of the stage's)" % zoom)
    first, now = driver.execute_script("const e = wheeled[0]; return [e.at, sourcePoint({clientX: e.x, clientY: e.y})]")
    check(abs(first["x"] - now["x"]) <= 2 and abs(first["y"] - now["y"]) <= 2,
          "zoomed in, the point under the pointer went from %s to %s" % (first, now))
    # ... and by the buttons, about the view's middle, to the same view.
    before = driver.execute_script("return viewRect()")
    driver.find_element(By.ID, "zoom-out").click()
    check(driver.execute_script("return view.zoom") == 16, "the zoom-out button did not halve the zoom")
    driver.find_element(By.ID, "zoom-in").click()
    check(driver.execute_script("return viewRect()") == before, "zooming out and in again moved the view")
    # The corner dragged to the source pixel (1001, 601), at the pixel's top left.
    r = rect_field(driver)
    drag(driver, (r[2] / 100, r[3] / 100), (1001, 601), w, h)
    r = rect_field(driver)
    check(abs(r[2] - 100100) <= 13 and abs(r[3] - 60100) <= 13,
          "the corner dragged to (1001, 601) at 8 stage pixels a source pixel landed at %s" % (r[2:],))
    check(all(v % 1 == 0 for v in r), "the corner is not in whole hundredths: %s" % (r,))
    # The picture shown is the frame at its own size: the one white pixel is
    # bright and its neighbour, three pixels on, is not.
    wait = time.time() + 10
    while driver.execute_script("return stagePictureNear(state.frame).img.naturalWidth") != w and time.time() < wait:
        time.sleep(0.05)
    bright = stage_luma(driver, (dot[0] + 0.5, dot[1] + 0.5), w, h)
    dark = stage_luma(driver, (dot[0] + 3.5, dot[1] + 0.5), w, h)
    check(bright > 150 and dark < 60, "zoomed in, the white pixel shows as %s and its neighbour as %s" %
          (bright, dark))
    driver.find_element(By.ID, "zoom-fit").click()
    check(driver.execute_script("return view.zoom") == 1, "Fit did not show the whole frame")


def check_picture_mark(driver, quenfel, work):
    """A frame without a picture of its own shows the nearest, marked as another frame's."""
    clip = os.path.join(work, "long.y4m")
    write_plain_clip(clip, 64, 36, 250)
    subprocess.run([quenfel, "--quiet", "--key-editor", os.path.join(work, "long"), clip], check=True)
    driver.get("file://" + os.path.join(work, "long", "index.html"))
    own = driver.execute_script("return pictures.map(p => p.frame)")
    check(len(own) == 120, "a clip of 250 frames has %d pictures" % len(own))
    missing = next(n for n in range(250) if n not in own)
    nearest = min(own, key=lambda p: (abs(p - missing), p))
    for n, note in [(own[1], ""), (missing, "(showing frame %d's picture)" % nearest)]:
        driver.execute_script("goTo(arguments[0])", n)
        check(driver.find_element(By.ID, "picture-note").text == note,
              "frame %d: the note says %r" % (n, driver.find_element(By.ID, "picture-note").text))


def check_field_fault_goes(driver):
    """A fault under a field is said until the field is put right."""
    go_to(driver, 0)
    field = driver.find_element(By.ID, "rect")
    for typed, wrong in [("12x", True), ("640x360+10+10", False)]:
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(typed, Keys.TAB)
        status = driver.find_element(By.ID, "status").text
        marked = "wrong" in field.get_attribute("class")
        check(marked == wrong and ("rectangle:" in status) == wrong,
              "%r typed: the field %s marked, the status says %r" % (typed, "is" if marked else "is not", status))


def wait_for_file(path):
    for _ in range(100):
        if os.path.exists(path) and not os.path.exists(path + ".crdownload"):
            return
        time.sleep(0.1)
    fail("the page saved no file " + path)


def unescaped(text):
    """The grammar table's escapes, \\n \\r \\t \\\\ and \\xHH, as bytes."""
    out, i = bytearray(), 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            c = text[i + 1]
            if c == "x" and i + 3 < len(text):
                out.append(int(text[i + 2:i + 4], 16))
                i += 4
                continue
            out += {"n": b"\n", "r": b"\r", "t": b"\t"}.get(c, c.encode())
            i += 2
        else:
            out += text[i].encode()
            i += 1
    return bytes(out)


def check_grammar(driver):
    """Each row of the command's grammar table, read by the page's reader."""
    with open(GRAMMAR, encoding="utf-8") as f:
        rows = [(n, l.rstrip("\n").split("\t")) for n, l in enumerate(f, 1) if "\t" in l]
    check(rows, "no rows in " + GRAMMAR)
    for n, fields in rows:
        check(len(fields) == 3, "keys-grammar.tsv:%d: three fields expected" % n)
        text, outcome, expected = unescaped(fields[0]), fields[1], unescaped(fields[2]).decode("utf-8")
        got = driver.execute_script("return window.quenfelReadKeys(arguments[0])", list(text))
        row = "keys-grammar.tsv:%d: %r" % (n, text)
        if outcome == "keys":
            check("keys" in got and " | ".join(got["keys"]) == expected, "%s: read as %s" % (row, got))
            continue
        error = got.get("error", "")
        where = outcome + ": " if outcome.startswith("line ") else ""
        check(error.startswith(where) and not (outcome == "file" and error.startswith("line ")),
              "%s: refused at %r expected: %s" % (row, outcome, got))
        check(expected in error, "%s: the message lacks %r: %s" % (row, expected, error))
        check(not any(ord(c) < 0x20 or 0x7f <= ord(c) <= 0x9f for c in error), "%s: not printable: %r" % (row, error))


def open_in_page(driver, path, until):
    """Opens a keys file with "Open keys..." and waits for `until` in the status."""
    driver.find_element(By.ID, "open-file").send_keys(path)
    wait = time.time() + 5
    status = ""
    while until not in status and time.time() < wait:
        time.sleep(0.05)
        status = driver.find_element(By.ID, "status").get_attribute("textContent")
    return status


def check_odd_name(driver, quenfel, work, clip):
    """A clip and a keys file named with a tab, a newline and a byte that is
    not UTF-8: printable on the page, themselves in its command line."""
    odd_clip = os.path.join(work, os.fsdecode(b"clip\twith a\nnewline\xff.y4m"))
    odd_keys = os.path.join(work, "keys\tfile.txt")
    os.link(clip, odd_clip)
    with open(odd_keys, "w") as f:
        f.write("0 1280x720+0+0\n%d 640x360+320+180\n" % (FRAMES - 1))
    subprocess.run([quenfel, "--quiet", "--key-editor", os.path.join(work, "odd"), "--keys", odd_keys, "--size",
                    "320x180", odd_clip], check=True)
    driver.get("file://" + os.path.join(work, "odd", "index.html"))
    shown_clip = os.path.join(work, "clip\\twith a\\nnewline\\xff.y4m")
    info = driver.find_element(By.ID, "clip-info").text
    check(info.startswith(shown_clip + ": 1280x720") and shown_clip in driver.title,
          "the page names the clip %r, titled %r" % (info, driver.title))
    check(value(driver, "keys-name") == os.path.join(work, "keys\\tfile.txt"),
          "the keys file's name shows as %r" % value(driver, "keys-name"))
    line = value(driver, "command-line")
    check(all(c >= " " for c in line), "the command line holds a control character: %r" % line)
    env = dict(os.environ, PATH=os.path.dirname(quenfel) + os.pathsep + os.environ.get("PATH", ""))
    subprocess.run(["bash", "-c", line], cwd=work, env=env, check=True)
    output = os.path.join(work, os.fsdecode(b"clip\twith a\nnewline\xff-path.y4m"))
    check(os.path.exists(output), "the command line %r wrote no %r" % (line, output))
    check(len(read_lumas(output, 320, 180)) == FRAMES, "%r has not the clip's %d frames" % (output, FRAMES))


def page_margins(driver, frames):
    return driver.execute_script("return arguments[0].map(n => window.quenfelMarginsAt(n))", frames)


def main():
    if len(sys.argv) != 3:
        print("usage: key_editor_test.py QUENFEL QUENFEL_PATH_MARGINS", file=sys.stderr)
        return 2
    quenfel, path_margins = (os.path.abspath(a) for a in sys.argv[1:])
    if not selenium_found or not shutil.which("chromium") or not shutil.which("chromedriver"):
        print("key_editor_test: chromium, chromium-driver or python3-selenium is not installed; skipped")
        return 77
    try:
        socket.getaddrinfo("localhost", None)
    except OSError as e:
        fail("the name localhost does not resolve (%s), and selenium reaches chromedriver by it: "
             "/etc/hosts should say 127.0.0.1 localhost" % e)
    work = tempfile.mkdtemp(prefix="quenfel-key-editor.")
    try:
        run(quenfel, path_margins, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("key_editor_test: the page drew, played, saved and opened the path the command renders")
    return 0


def check_pictures_load(driver, page):
    """Every picture the page shows loads, from the one folder of pictures beside it."""
    wait = time.time() + 10
    while not driver.execute_script("return pictures.every(p => p.img.complete)") and time.time() < wait:
        time.sleep(0.05)
    loaded = driver.execute_script("return pictures.filter(p => p.img.naturalWidth > 0).length")
    folders = [n for n in os.listdir(page) if n.startswith("frames-")]
    # A frame wider than the pictures has full-size pictures too, as many here.
    names = sorted(os.listdir(os.path.join(page, folders[0]))) if len(folders) == 1 else []
    want = sorted(["frame-%06d.jpg" % n for n in range(FRAMES)] + ["frame-%06d-full.jpg" % n for n in range(FRAMES)])
    check(loaded == FRAMES and names == want,
          "%d of the %d pictures loaded; the page's folder holds %s, its pictures %s" %
          (loaded, FRAMES, sorted(os.listdir(page)), names))


def run(quenfel, path_margins, work):
    clip = os.path.join(work, "clip.y4m")
    write_clip(clip)
    downloads = os.path.join(work, "downloads")
    os.mkdir(downloads)
    for page in ("page", "empty"):
        subprocess.run([quenfel, "--quiet", "--key-editor", os.path.join(work, page), "--size",
                        "%dx%d" % (OUT_W, OUT_H), clip], check=True)
    driver = start_browser(downloads)
    try:
        driver.get("file://" + os.path.join(work, "page", "index.html"))
        check(value(driver, "size") == "%dx%d" % (OUT_W, OUT_H), "the page lacks the output size")
        check_pictures_load(driver, os.path.join(work, "page"))

        # Two keys drawn, one added between them and nudged.
        first = draw_key(driver, 0, (100, 60), (1220, 690))
        last = draw_key(driver, FRAMES - 1, (40, 20), (1000, 560))
        press(driver, Keys.ARROW_RIGHT, Keys.ARROW_RIGHT, Keys.ARROW_RIGHT)
        actions(driver).key_down(Keys.SHIFT).send_keys(Keys.ARROW_DOWN).key_up(Keys.SHIFT).perform()
        nudged = rect_field(driver)
        check(nudged == (last[0], last[1], last[2] + 300, last[3] + 1000),
              "the arrows moved %s to %s, not by 3 and 10 pixels" % (last, nudged))
        last = nudged
        go_to(driver, 12)
        driver.find_element(By.ID, "add-key").click()
        press(driver, Keys.ARROW_LEFT, Keys.ARROW_UP)
        middle = rect_field(driver)
        keys = [(0, first), (12, middle), (FRAMES - 1, last)]
        lines = [l for l in value(driver, "keys-text").splitlines() if l and not l.startswith("#")]
        check(lines == ["%d %s" % (n, rect_text(r)) for n, r in keys],
              "the keys text says %s, the keys drawn are %s" % (lines, keys))

        # The move from 0 its own curve: a Bezier, its first handle dragged; the move from 12 follows --ease.
        go_to(driver, 0)
        Select(driver.find_element(By.ID, "move-curve")).select_by_value("bezier")
        check(value(driver, "curve-text") == "cubic-bezier(0,0,1,1)",
              "linear as a Bezier is %r" % value(driver, "curve-text"))
        curve = driver.find_element(By.ID, "curve")
        actions(driver).move_to_element_with_offset(curve, -60, 50).click_and_hold() \
            .move_to_element_with_offset(curve, -30, -10).move_to_element_with_offset(curve, 0, -70).release().perform()
        bezier = "cubic-bezier(0.5,1.2,1,1)"
        check(value(driver, "curve-text") == bezier, "the handle dragged gave %r" % value(driver, "curve-text"))
        check(key_lines(driver)[0] == "0 %s %s" % (rect_text(first), bezier),
              "the keys text does not give the move its curve: %s" % key_lines(driver))
        with_control(driver, "z")
        check(value(driver, "curve-text") == "cubic-bezier(0,0,1,1)", "Ctrl+Z did not undo the handle's drag")
        with_control(driver, "y")
        check(key_lines(driver)[0].endswith(bezier), "Ctrl+Y did not redo the handle's drag")

        # Played from the first frame, it runs to the last and stops there.
        go_to(driver, 0)
        driver.find_element(By.ID, "play").click()
        check(driver.find_element(By.ID, "play").text == "Stop", "the play button does not offer to stop")
        wait = time.time() + 10
        while driver.find_element(By.ID, "play").text != "Play" and time.time() < wait:
            time.sleep(0.05)
        check(value(driver, "frame") == str(FRAMES - 1) and driver.find_element(By.ID, "play").text == "Play",
              "playing ended at frame %s" % value(driver, "frame"))

        # The page's path is the command's, for every curve, and for the move's own.
        ease = Select(driver.find_element(By.ID, "ease"))
        keys_file = os.path.join(work, "drawn.txt")
        with open(keys_file, "w") as f:
            f.write(value(driver, "keys-text"))
        frames = list(range(FRAMES)) + [FRAMES + 5]
        for curve in EASES:
            ease.select_by_value(curve)
            said = page_margins(driver, frames)
            out = subprocess.run([path_margins, str(W), str(H), ",".join(map(str, frames)), "--keys", keys_file,
                                  "--ease", curve], check=True, capture_output=True, text=True).stdout
            for n, line, page in zip(frames, out.splitlines(), said):
                command = [float(p) for p in line.split()[1:]]
                check(all(abs(a - b) < 1e-5 for a, b in zip(command, page)),
                      "--ease %s, frame %d: the page's margins %s, the command's %s" % (curve, n, page, command))

        # Saved, and rendered with the command line the page gives.
        ease.select_by_value("in-out")
        driver.find_element(By.ID, "save").click()
        saved = os.path.join(downloads, "keys.txt")
        wait_for_file(saved)
        check(open(saved).read() == value(driver, "keys-text"), "the saved file is not the keys text")
        words = shlex.split(value(driver, "command-line"))
        check(words[0] == "quenfel" and "--keys" in words and words[words.index("--ease") + 1] == "in-out",
              "the command line reads " + value(driver, "command-line"))
        subprocess.run([quenfel] + words[1:], cwd=downloads, check=True)
        output = words[-1]
        lumas = read_lumas(output, OUT_W, OUT_H)
        check(len(lumas) == FRAMES, "%s has %d frames, not %d" % (output, len(lumas), FRAMES))
        shown = page_margins(driver, list(range(FRAMES)))
        for n in (0, 6, 12, 17, FRAMES - 1):
            top, bottom, left, right = shown[n]
            rw, rh = W - left - right, H - top - bottom
            found = square_centres(lumas[n], OUT_W, OUT_H)
            for (cx, cy), got in zip(SQUARES, found):
                want = ((cx - left) / rw * OUT_W, (cy - top) / rh * OUT_H)
                check(got is not None and abs(got[0] - want[0]) < 0.75 and abs(got[1] - want[1]) < 0.75,
                      "frame %d: the square from (%d, %d) is at %s in the render, the page's rectangle puts it "
                      "at %s" % (n, cx, cy, got, want))
        if os.environ.get("QUENFEL_SCREENSHOT"):
            # Zoomed in four times on the path's corner at frame 6, by a square, on the move's Bezier.
            go_to(driver, 6)
            here = rect_field(driver)
            corner = [(a + b) / 100 for a, b in zip(here[2:], here[:2])]
            actions(driver).scroll_from_origin(ScrollOrigin.from_element(
                driver.find_element(By.ID, "stage"), *stage_offset(driver, corner)), 0, -400).perform()
            driver.execute_script("window.scrollTo(0, 0)")
            driver.save_screenshot(os.environ["QUENFEL_SCREENSHOT"])
            driver.find_element(By.ID, "zoom-fit").click()
        drawn_text = value(driver, "keys-text")

        # Round trip: the saved file given back to the command's page...
        subprocess.run([quenfel, "--quiet", "--key-editor", os.path.join(work, "again"), "--keys", saved, "--ease",
                        "in-out", "--size", "%dx%d" % (OUT_W, OUT_H), clip], check=True)
        driver.get("file://" + os.path.join(work, "again", "index.html"))
        check_pictures_load(driver, os.path.join(work, "again"))
        check(value(driver, "keys-text") == drawn_text, "the page made from the saved keys shows other keys:\n" +
              value(driver, "keys-text"))
        check(value(driver, "ease") == "in-out" and value(driver, "keys-name") == saved,
              "the page made from the saved keys lost the curve or the file's name")

        # ... and opened in a page: margins and rectangles, a byte-order mark, CR LF, comments.
        typed = os.path.join(work, "typed.txt")
        with open(typed, "w", encoding="utf-8", newline="\r\n") as f:
            f.write("\ufeff# typed by hand\n0 10,20,30,40\n\n5\t640x360+0+0  # a rectangle\n")
        open_in_page(driver, typed, "opened typed.txt: 2 keys")
        lines = [l for l in value(driver, "keys-text").splitlines() if not l.startswith("#")]
        check(lines == ["0 1210x690+30+10", "5 640x360+0+0"], "the opened file shows as %s" % lines)
        falling = os.path.join(work, "falling.txt")
        with open(falling, "w") as f:
            f.write("5 0,0,0,0\n3 0,0,0,0\n")
        driver.find_element(By.ID, "open-file").send_keys(falling)
        wait = time.time() + 5
        while "must rise" not in driver.find_element(By.ID, "status").text and time.time() < wait:
            time.sleep(0.05)
        check("line 2" in driver.find_element(By.ID, "status").text, "a file whose frames fall was not refused: " +
              driver.find_element(By.ID, "status").text)
        check([l for l in value(driver, "keys-text").splitlines() if not l.startswith("#")] == lines,
              "a refused file changed the keys")
        # A file that is not a keys file at all, refused within the bounds --keys reads in.
        long_line = os.path.join(work, "long.txt")
        with open(long_line, "w") as f:
            f.write("0 0,0,0,0 #" + "x" * 5000 + "\n")
        driver.find_element(By.ID, "open-file").send_keys(long_line)
        wait = time.time() + 5
        while "longer than 4096 bytes" not in driver.find_element(By.ID, "status").text and time.time() < wait:
            time.sleep(0.05)
        check("line 1: the line is longer than 4096 bytes" in driver.find_element(By.ID, "status").text,
              "a line past 4096 bytes was not refused: " + driver.find_element(By.ID, "status").text)

        # A key with a no-break space, and one that leaves the clip's frame, refused naming the line.
        for text, message in [("0 0,0,0,0\n5\u00a00,0,0,0\n", "line 2: 5\u00a00,0,0,0: \"\u00a0\" (U+00A0, a no-break "
                                                                "space) at column 2"),
                              ("0 1000x700+300+0\n", "line 1: the rectangle 1000x700+300+0 leaves the 1280x720 "
                                                     "frame: it reaches x 1300")]:
            refused = os.path.join(work, "refused.txt")
            with open(refused, "w", encoding="utf-8") as f:
                f.write(text)
            status = open_in_page(driver, refused, "as they were")
            check(status.startswith("refused.txt: " + message) and status.endswith("; the keys are as they were"),
                  "%r was refused as %r" % (text, status))
        check([l for l in value(driver, "keys-text").splitlines() if not l.startswith("#")] == lines,
              "a refused file changed the keys")

        check_grammar(driver)
        check_undo(driver, "file://" + os.path.join(work, "empty", "index.html"))
        check_field_fault_goes(driver)
        check_zoom(driver, quenfel, work)
        check_picture_mark(driver, quenfel, work)
        check_odd_name(driver, quenfel, work, clip)

        errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
        check(not errors, "the page's console has errors: %s" % errors)
    finally:
        driver.quit()


if __name__ == "__main__":
    sys.exit(main())
