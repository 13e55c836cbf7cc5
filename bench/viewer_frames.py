#!/usr/bin/env python3
"""Frame times of a pyramid's viewer page in headless Chromium while the mouse pans it.

Usage: viewer_frames.py PAGE [CHROMIUM]. The page is opened from the disk; the mouse drags the
view across the picture at the whole-picture view and at one screen pixel a picture pixel, and
the page times every frame (requestAnimationFrame) meanwhile. Prints, per view, the frames, their
median, 99th percentile and longest time in milliseconds. Aim: no frame over 50 ms.
"""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "viewer"))
import viewer_test as vt  # noqa: E402  the test's Chromium driver

RECORD = ("window.frames_ = []; (function f(t) { if (window.last_) window.frames_.push(t - window.last_);"
          " window.last_ = t; if (!window.stop_) requestAnimationFrame(f); })(performance.now());")


def pan(browser, label, width, height):
    browser.evaluate("window.stop_ = false; window.last_ = 0; " + RECORD)
    x, y = width // 2, height // 2
    browser.call("Input.dispatchMouseEvent", {"type": "mousePressed", "x": x, "y": y, "button": "left", "clickCount": 1})
    for step in range(240):  # four seconds of dragging, left then up and back
        dx = -6 if step < 120 else 6
        dy = -4 if step % 120 < 60 else 4
        x, y = max(5, min(width - 5, x + dx)), max(5, min(height - 5, y + dy))
        browser.call("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y, "button": "left"})
        time.sleep(1 / 60)
    browser.call("Input.dispatchMouseEvent", {"type": "mouseReleased", "x": x, "y": y, "button": "left",
                                              "clickCount": 1})
    time.sleep(1.0)
    frames = sorted(browser.evaluate("window.stop_ = true; window.frames_"))
    if not frames:
        print(label + ": no frames")
        return
    median = frames[len(frames) // 2]
    p99 = frames[min(len(frames) - 1, int(len(frames) * 0.99))]
    print(f"{label}: {len(frames)} frames, median {median:.1f} ms, 99th percentile {p99:.1f} ms, "
          f"longest {frames[-1]:.1f} ms (aim: none over 50 ms)")


def main():
    page = os.path.abspath(sys.argv[1])
    chromium = sys.argv[2] if len(sys.argv) > 2 else "/usr/bin/chromium"
    with tempfile.TemporaryDirectory(prefix="velmora-frames-") as profile:
        browser = vt.Browser(chromium, profile)
        try:
            browser.call("Emulation.setDeviceMetricsOverride",
                         {"width": 1280, "height": 800, "deviceScaleFactor": 1, "mobile": False})
            browser.call("Page.navigate", {"url": "file://" + page})
            if not browser.wait_for(vt.SETTLED, timeout=120):
                print("the first view did not load within two minutes")
            w, h = browser.evaluate("[viewer.container.clientWidth, viewer.container.clientHeight]")
            pan(browser, "whole picture in view", w, h)
            browser.evaluate("(function(){var i = viewer.world.getItemAt(0);"
                             " viewer.viewport.fitBounds(i.imageToViewportRectangle(2000, 2000, %d, %d), true);"
                             " return true;})()" % (w, h))
            browser.wait_for(vt.SETTLED, timeout=120)
            pan(browser, "one screen pixel a picture pixel", w, h)
            errors = browser.errors()
            if errors:
                print("console errors: %r" % errors[:3])
        finally:
            browser.close()


if __name__ == "__main__":
    main()
