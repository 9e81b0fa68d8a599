#!/usr/bin/env python3
"""Opens the statistics web page in a real headless chromium.

    page_in_chromium.py QVSTAT HISTORY_MAKER OUT_DIR

Makes a door history with HISTORY_MAKER, writes the page with QVSTAT, then
loads it in chromium at 1280x800 and at 390x844 (a phone) and checks:
nothing is logged as an error on the console (a blocked load, a script
error, a bad style), each chart that stands in the window has ink in it on
the screenshot, and the figures of the page's table are the history's sums.
Then it prints the page on A4 paper (its print style): nothing runs past
the sheet's right edge, and the PDF has pages. The screenshots and the PDF
are left in OUT_DIR. Without chromium it says so and exits
77, which CTest counts as skipped.

Chromium is driven over its DevTools pipe (file descriptors 3 and 4), so
that nothing beyond Python's standard library is needed.
"""

import base64
import csv
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zlib

SKIP = 77
SIZES = [("desktop", 1280, 800, False), ("phone", 390, 844, True)]


def find_chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Browser:
    def __init__(self, binary, profile):
        args = [binary, "--headless", "--disable-gpu", "--disable-quic",
                "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + profile, "--remote-debugging-pipe",
                "--hide-scrollbars"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        to_child_r, self.to_child = os.pipe()
        self.from_child, from_child_w = os.pipe()
        # Out of the way of 3 and 4, where the child finds its ends.
        moved = []
        for fd in (to_child_r, from_child_w):
            moved.append(os.dup2(fd, 100 + fd))
            os.close(fd)
        to_child_r, from_child_w = moved

        def place():
            os.dup2(to_child_r, 3)
            os.dup2(from_child_w, 4)
        self.proc = subprocess.Popen(args + ["about:blank"],
                                     pass_fds=(3, 4, to_child_r,
                                               from_child_w),
                                     preexec_fn=place,
                                     stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(to_child_r)
        os.close(from_child_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def _read_message(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_child, 1 << 20)
            if not chunk:
                raise RuntimeError("chromium closed its DevTools pipe")
            self.buffer += chunk
        raw, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(raw)

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method,
                   "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_child, json.dumps(message).encode() + b"\0")
        while True:
            reply = self._read_message()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            self.events.append(reply)

    def wait_for(self, method):
        for i, event in enumerate(self.events):
            if event.get("method") == method:
                del self.events[i]
                return event
        while True:
            event = self._read_message()
            if event.get("method") == method:
                return event
            self.events.append(event)

    def close(self):
        try:
            self.call("Browser.close")
        except Exception:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def png_pixels(data):
    """Width, height and rows of (r, g, b) of an 8-bit RGB or RGBA PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat = 8, b""
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width = int.from_bytes(body[0:4], "big")
            height = int.from_bytes(body[4:8], "big")
            depth, colour = body[8], body[9]
            assert depth == 8 and colour in (2, 6), (depth, colour)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return width, height, rows


def ink(rows):
    """The share of pixels in a strong colour: bars and lines, not the
    grey of the frame and grid or the black of the labels."""
    total = coloured = 0
    for row in rows:
        for r, g, b in row:
            total += 1
            if max(r, g, b) - min(r, g, b) > 60:
                coloured += 1
    return coloured / max(1, total)


CHARTS_JS = """JSON.stringify(Array.from(document.querySelectorAll('svg.chart'))
  .map(s => { const r = s.getBoundingClientRect();
              return {label: s.getAttribute('aria-label'), x: r.x, y: r.y,
                      width: r.width, height: r.height}; }))"""

TABLE_JS = """JSON.stringify(Array.from(document.querySelectorAll(
  '#doors-table tbody tr, #doors-table tfoot tr')).map(tr =>
  Array.from(tr.cells).map(td => td.textContent)))"""


def history_sums(path):
    sums, total = {}, [0, 0]
    with open(path, encoding="cp437", newline="") as f:
        for row in csv.DictReader(f):
            key = row["door key"].upper()
            s = sums.setdefault(key, [0, 0])
            s[0] += int(row["uses"])
            s[1] += int(row["minutes"])
            total[0] += int(row["uses"])
            total[1] += int(row["minutes"])
    return sums, total


def check_size(browser, session, url, name, width, height, mobile, out_dir,
               sums, total):
    failures = []
    browser.call("Emulation.setDeviceMetricsOverride",
                 {"width": width, "height": height, "deviceScaleFactor": 1,
                  "mobile": mobile}, session)
    browser.call("Page.navigate", {"url": url}, session)
    browser.wait_for("Page.loadEventFired")
    shot = browser.call("Page.captureScreenshot", {"format": "png"}, session)
    png = base64.b64decode(shot["data"])
    with open(os.path.join(out_dir, "page-%dx%d.png" % (width, height)),
              "wb") as f:
        f.write(png)
    charts = json.loads(browser.call(
        "Runtime.evaluate", {"expression": CHARTS_JS, "returnByValue": True},
        session)["result"]["value"])
    seen = 0
    for chart in charts:
        # Only the part of a chart inside the window is on the screenshot.
        top = max(0, chart["y"])
        bottom = min(height, chart["y"] + chart["height"])
        if bottom - top < 40 or chart["x"] < 0:
            continue
        seen += 1
        clip = {"x": chart["x"], "y": top, "width": chart["width"],
                "height": bottom - top, "scale": 1}
        part = browser.call("Page.captureScreenshot",
                            {"format": "png", "clip": clip}, session)
        _, _, rows = png_pixels(base64.b64decode(part["data"]))
        share = ink(rows)
        print("%s: chart %r %.1f%% ink" % (name, chart["label"], share * 100))
        if share < 0.005:
            failures.append("%s: the chart %r is blank on the screenshot"
                            % (name, chart["label"]))
    if seen == 0:
        failures.append("%s: no chart stands in the window" % name)
    table = json.loads(browser.call(
        "Runtime.evaluate", {"expression": TABLE_JS, "returnByValue": True},
        session)["result"]["value"])
    body, foot = table[:-1], table[-1]
    keys = set()
    for cells in body:
        key = cells[1].upper()
        keys.add(key)
        want = sums.get(key, [0, 0])
        if [int(cells[2]), int(cells[3])] != want:
            failures.append("%s: door %s shows %s uses, %s minutes; the "
                            "history sums to %d and %d"
                            % (name, key, cells[2], cells[3], *want))
    if set(sums) - keys:
        failures.append("%s: doors of the history missing from the table: %s"
                        % (name, sorted(set(sums) - keys)))
    if [int(foot[2]), int(foot[3])] != total:
        failures.append("%s: the table's totals %s and %s, the history's %d "
                        "and %d" % (name, foot[2], foot[3], *total))
    return failures


# What stands wider than the window: the page's own width when it is wider,
# then each chart or table whose right edge is past the window's.
OVERFLOW_JS = """JSON.stringify([document.documentElement.scrollWidth, innerWidth,
  Array.from(document.querySelectorAll('svg.chart, table'))
    .filter(e => e.getBoundingClientRect().right > innerWidth + 0.5)
    .map(e => e.getAttribute('aria-label') || e.id || e.tagName)])"""

# A4 at 96 dots an inch, less chromium's margins of 0.4 inch on each side.
A4_INCHES = (8.27, 11.69)
PRINT_WIDTH = round((A4_INCHES[0] - 0.8) * 96)


def check_paper(browser, session, url, out_dir):
    failures = []
    browser.call("Emulation.setEmulatedMedia", {"media": "print"}, session)
    browser.call("Emulation.setDeviceMetricsOverride",
                 {"width": PRINT_WIDTH, "height": 1000, "deviceScaleFactor": 1,
                  "mobile": False}, session)
    browser.call("Page.navigate", {"url": url}, session)
    browser.wait_for("Page.loadEventFired")
    page_width, window, wide = json.loads(browser.call(
        "Runtime.evaluate", {"expression": OVERFLOW_JS, "returnByValue": True},
        session)["result"]["value"])
    if page_width > window or wide:
        failures.append("paper: %d pixels wide on a sheet of %d; past its "
                        "edge: %s" % (page_width, window, wide or "the page"))
    pdf = base64.b64decode(browser.call(
        "Page.printToPDF", {"paperWidth": A4_INCHES[0],
                            "paperHeight": A4_INCHES[1]}, session)["data"])
    with open(os.path.join(out_dir, "page-a4.pdf"), "wb") as f:
        f.write(pdf)
    pages = len(re.findall(rb"/Type\s*/Page\b(?!s)", pdf))
    print("paper: %d pixels wide on a sheet of %d, %d pages"
          % (page_width, window, pages))
    if not pdf.startswith(b"%PDF") or pages == 0:
        failures.append("paper: the printed page has no pages")
    browser.call("Emulation.setEmulatedMedia", {"media": ""}, session)
    return failures


def console_errors(events):
    errors = []
    for event in events:
        method, params = event.get("method"), event.get("params", {})
        if method == "Runtime.consoleAPICalled" and params.get("type") in (
                "error", "assert", "warning"):
            errors.append("console: %s" % [a.get("value") for a in
                                           params.get("args", [])])
        elif method == "Runtime.exceptionThrown":
            errors.append("exception: %s" % params.get("exceptionDetails"))
        elif method == "Log.entryAdded" and params["entry"]["level"] in (
                "error", "warning"):
            errors.append("log: %s" % params["entry"].get("text"))
    return errors


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    qvstat, maker, out_dir = (os.path.abspath(a) for a in sys.argv[1:])
    chromium = find_chromium()
    if not chromium:
        print("skipped: no chromium on the PATH (Debian's package chromium)")
        return SKIP
    os.makedirs(out_dir, exist_ok=True)
    work = tempfile.mkdtemp()
    profile = tempfile.mkdtemp()
    try:
        subprocess.run([maker, work, "2", "12"], check=True)
        subprocess.run([qvstat, "doors.htm"], cwd=work, check=True,
                       stdout=subprocess.DEVNULL)
        page = os.path.join(work, "DOORS.HTM")
        shutil.copy(page, os.path.join(out_dir, "doors.htm"))
        sums, total = history_sums(os.path.join(work, "quorvel.dhy"))
        browser = Browser(chromium, profile)
        try:
            target = browser.call("Target.createTarget", {"url": "about:blank"})
            session = browser.call("Target.attachToTarget",
                                   {"targetId": target["targetId"],
                                    "flatten": True})["sessionId"]
            for domain in ("Page", "Runtime", "Log"):
                browser.call(domain + ".enable", {}, session)
            failures = []
            for name, width, height, mobile in SIZES:
                failures += check_size(browser, session, "file://" + page,
                                       name, width, height, mobile, out_dir,
                                       sums, total)
            failures += check_paper(browser, session, "file://" + page,
                                    out_dir)
            failures += console_errors(browser.events)
        finally:
            browser.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(profile, ignore_errors=True)
    for failure in failures:
        print("FAIL " + failure)
    if not failures:
        print("the page loads cleanly at both sizes, its charts are drawn, "
              "its table holds the history's sums, and it prints on A4")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
