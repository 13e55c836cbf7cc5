#!/usr/bin/env python3
"""The pyramid viewer page in headless Chromium.

velmora-batch writes pyramids with --viewer from pictures made here; Chromium opens each page from
the disk (file://) and is driven over the DevTools protocol on a pipe, so nothing but Debian's
chromium and Python is needed. Checked: no console error or failed load, tiles drawn (a screenshot
that is not blank and shows the source's own pixels at level 1 in its top-left corner), a zoom step
switching to the next level, and the pointer readout naming the tile under it.

Usage: viewer_test.py VELMORA_BATCH [CHROMIUM]. Exits 77 (skipped) when there is no Chromium.
"""

import base64
import json
import os
import random
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL: " + what, flush=True)
    return condition


def bmp8(width, height, pixel, top_down=False):
    """An 8-bit BMP with a gray palette; pixel(x, row), rows counted from the bottom of the picture.
    A top-down file stores the same picture top row first."""
    stride = (width + 3) // 4 * 4
    offset = 14 + 40 + 1024
    size = offset + stride * height
    out = bytearray(b"BM" + struct.pack("<IHHI", size, 0, 0, offset))
    out += struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, 8, 0, stride * height,
                       2835, 2835, 256, 0)
    for v in range(256):
        out += bytes((v, v, v, 0))
    for row in (reversed(range(height)) if top_down else range(height)):
        line = bytes(pixel(x, row) for x in range(width))
        out += line + b"\xab" * (stride - width)
    return bytes(out)


def decode_png(data):
    """Width, height, channels and rows of an 8-bit, non-interlaced PNG, as Chromium writes them."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat = 8, b""
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and interlace == 0 and colour in (2, 6)
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for r in range(height):
        kind = raw[r * (stride + 1)]
        line = bytearray(raw[r * (stride + 1) + 1:(r + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(line)
        previous = line
    return width, height, channels, rows


class Browser:
    """Headless Chromium driven over --remote-debugging-pipe, with one page attached."""

    def __init__(self, chromium, profile):
        to_chrome_r, self.to_chrome = os.pipe()
        self.from_chrome, from_chrome_w = os.pipe()

        # Chromium reads commands from descriptor 3 and answers on 4: the shell puts the pipes there.
        self.process = subprocess.Popen(
            ["/bin/sh", "-c", 'exec "$0" "$@" 3<&%d 4>&%d' % (to_chrome_r, from_chrome_w), chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--force-color-profile=srgb", "--hide-scrollbars", "--remote-debugging-pipe",
             "--user-data-dir=" + profile, "about:blank"],
            pass_fds=(to_chrome_r, from_chrome_w),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_chrome_r)
        os.close(from_chrome_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            self.call(domain + ".enable")

    def close(self):
        try:
            self.call("Browser.close", session=False)
        except Exception:
            pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_chrome)
        os.close(self.from_chrome)

    def _read(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.from_chrome], [], [], left)[0]:
                raise TimeoutError("Chromium did not answer")
            chunk = os.read(self.from_chrome, 1 << 20)
            if not chunk:
                raise EOFError("Chromium closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=True, timeout=30):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_chrome, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            reply = self._read(deadline)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(method + ": " + json.dumps(reply["error"]))
                return reply.get("result", {})
            if "method" in reply:
                self.events.append(reply)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True, "awaitPromise": True})
        if "exceptionDetails" in result:
            raise RuntimeError(expression + ": " + json.dumps(result["exceptionDetails"]))
        return result["result"].get("value")

    def wait_for(self, expression, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            # A few frames first: the viewer takes up a change of view at its next frame, and
            # until then it reports the state of the view before.
            self.evaluate("new Promise(function (r) { var n = 3; (function f() {"
                          " if (--n) requestAnimationFrame(f); else r(true); })(); })")
            if self.evaluate(expression):
                return True
            time.sleep(0.05)
        return False

    def errors(self):
        """Console errors, exceptions and failed loads seen so far."""
        out = []
        for e in self.events:
            method, params = e["method"], e.get("params", {})
            if method == "Runtime.exceptionThrown":
                out.append(json.dumps(params["exceptionDetails"])[:400])
            elif method == "Runtime.consoleAPICalled" and params["type"] in ("error", "assert"):
                out.append(" ".join(str(a.get("value", a.get("description"))) for a in params["args"]))
            elif method == "Log.entryAdded" and params["entry"]["level"] == "error":
                out.append(params["entry"]["text"] + " " + params["entry"].get("url", ""))
        return out

    def screenshot(self, width, height):
        data = self.call("Page.captureScreenshot",
                         {"format": "png", "clip": {"x": 0, "y": 0, "width": width, "height": height, "scale": 1}})
        return decode_png(base64.b64decode(data["data"]))

    def key(self, text, code, key_code):
        for kind in ("keyDown", "char", "keyUp"):
            params = {"type": kind, "key": text, "code": code, "windowsVirtualKeyCode": key_code}
            if kind == "char":
                params["text"] = text
            self.call("Input.dispatchKeyEvent", params)

    def wheel(self, x, y, delta):
        self.call("Input.dispatchMouseEvent", {"type": "mouseWheel", "x": x, "y": y, "deltaX": 0, "deltaY": delta})

    def pointer(self, x, y):
        self.call("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y})


SETTLED = ("(function(){if (typeof viewer === 'undefined' || !viewer) return false;"
           " var i = viewer.world.getItemAt(0), v = viewer.viewport;"
           " return !!i && i.getFullyLoaded() && !viewer.world.needsDraw()"
           " && Math.abs(v.getZoom(true) - v.getZoom(false)) < 1e-9"
           " && v.getCenter(true).distanceTo(v.getCenter(false)) < 1e-9;})()")


def show_at_scale(browser, scale):
    """Puts the tiled picture's top-left corner at the view's, `scale` screen pixels a picture pixel."""
    browser.evaluate(
        "(function(){var i = viewer.world.getItemAt(0), c = viewer.container;"
        " viewer.viewport.fitBounds(i.imageToViewportRectangle(0, 0, c.clientWidth / %r, c.clientHeight / %r), true);"
        " return true;})()" % (scale, scale))
    return browser.wait_for(SETTLED)


def run_case(batch, browser, work, case):
    name, width, height, options, zoom_step, top_down = case
    folder = os.path.join(work, name)
    os.makedirs(os.path.join(folder, "out"))
    rng = random.Random(width * 7 + height)
    pixels = [[rng.randrange(256) for _ in range(width)] for _ in range(height)]
    source = os.path.join(folder, "in.bmp")
    with open(source, "wb") as f:
        f.write(bmp8(width, height, lambda x, row: pixels[row][x], top_down))
    status = subprocess.run([batch, "--mode", "tiles", "--viewer", "--quiet", "--output-dir", "out", *options,
                             "in.bmp"], cwd=folder).returncode
    if not check(status == 0, name + ": velmora-batch exited with %d" % status):
        return
    with open(os.path.join(folder, "out", "_output0_pyramid.json"), encoding="utf-8") as f:
        descriptor = json.load(f)
    crop_x, crop_y = descriptor["tile"]["width"], descriptor["tile"]["height"]
    margin_top = height - descriptor["grid"]["rows"] * crop_y

    browser.events = []
    page = "file://" + os.path.join(folder, "out", "_output0_viewer.html")
    browser.call("Page.navigate", {"url": page})
    check(browser.wait_for("typeof viewer !== 'undefined' && viewer !== null"), name + ": the page made no viewer")
    check(browser.wait_for(SETTLED), name + ": the tiles of the first view did not load")

    # Level 1 at one screen pixel a picture pixel: the view's corner is the source's own pixels.
    check(show_at_scale(browser, 1.0), name + ": the tiles at 1:1 did not load")
    view_w, view_h = browser.evaluate("[viewer.container.clientWidth, viewer.container.clientHeight]")
    # A corner of the view: decoding a whole screenshot in Python would take most of the case.
    shot_w, shot_h, channels, rows = browser.screenshot(min(view_w, 256), min(view_h, 256))
    # The view's scale is 1 to within the float arithmetic of its bounds, so a column or row
    # may be sampled from its neighbour; against random pixels anything else shows.
    corner_w = min(64, width, shot_w)
    corner_h = min(64, height - margin_top, shot_h)
    wrong = 0
    for y in range(corner_h):
        for x in range(corner_w):
            r, g, b = rows[y][x * channels:x * channels + 3]
            near = {pixels[height - 1 - margin_top - yy][xx] for yy in (y, max(0, y - 1)) for xx in (x, max(0, x - 1))}
            if not (r == g == b and r in near):
                wrong += 1
    check(wrong == 0, name + ": %d of %d pixels in the top-left corner differ from the source"
          % (wrong, corner_w * corner_h))
    seen = set()
    for y in range(0, shot_h, 3):
        for x in range(0, shot_w, 3):
            seen.add(bytes(rows[y][x * channels:x * channels + 3]))
    check(len(seen) > 50, name + ": the screenshot is nearly blank (%d colours)" % len(seen))
    check(browser.evaluate("viewer.velmoraShownZoom()") == 1, name + ": level 1 is not on show at 1:1")

    browser.pointer(2, 2)
    readout = browser.evaluate("document.getElementById('readout').textContent")
    check("_output0_Z-1_X-0_Y-%d.bmp" % (descriptor["grid"]["rows"] - 1) in readout and "zoom 1" in readout,
          name + ": the readout at the top-left corner says: " + readout)

    if zoom_step:
        # Level 2 takes over as soon as the picture is shown smaller than it is: one notch of the
        # wheel out from 1:1 gives it.
        browser.wheel(view_w // 4, view_h // 4, 120)
        check(browser.wait_for(SETTLED), name + ": the tiles after a zoom step did not load")
        shown = browser.evaluate("viewer.velmoraShownZoom()")
        check(shown == 2, name + ": after a zoom step out the finest tiles on show are of zoom %r" % shown)
        browser.pointer(view_w // 8, view_h // 8)
        readout = browser.evaluate("document.getElementById('readout').textContent")
        check("zoom 2" in readout, name + ": after a zoom step the readout says: " + readout)
    check(not browser.errors(), name + ": console errors: %r" % browser.errors())


def main():
    batch = os.path.abspath(sys.argv[1])
    chromium = sys.argv[2] if len(sys.argv) > 2 else shutil.which("chromium") or "/usr/bin/chromium"
    if not os.path.exists(chromium):
        print("no Chromium at " + chromium + ": skipped")
        return 77
    cases = [
        # name, width, height, options, whether to take a zoom step, whether stored top-down
        ("defaults", 640, 480, [], True, False),
        ("only-level-one-with-margins", 100, 50, ["--crop-x", "30", "--crop-y", "20", "--zoom-max", "1"], False, False),
        ("non-square-with-edges", 665, 345, ["--crop-x", "20", "--crop-y", "10", "--zoom-max", "5"], True, False),
        ("top-down-with-margins", 170, 130, ["--crop-x", "40", "--crop-y", "30"], False, True),
    ]
    with tempfile.TemporaryDirectory(prefix="velmora-viewer-") as work:
        # One browser for every case, each page opened afresh in it: starting Chromium is most
        # of the time a case would take.
        browser = Browser(chromium, os.path.join(work, "profile"))
        try:
            browser.call("Emulation.setDeviceMetricsOverride",
                         {"width": 800, "height": 600, "deviceScaleFactor": 1, "mobile": False})
            for case in cases:
                try:
                    run_case(batch, browser, work, case)
                except Exception as e:  # a hung page fails the case, not the whole run
                    check(False, case[0] + ": " + repr(e))
        finally:
            browser.close()
    print("%d passed, %d failed" % (len(cases) - len({f.split(":")[0] for f in FAILURES}),
                                   len({f.split(":")[0] for f in FAILURES})))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
