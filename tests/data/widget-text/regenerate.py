#!/usr/bin/python3
"""Regenerates the widget text corpus: crops of real X application windows with the known text of
each line. Run it inside a private display with a window manager (title bars):

    scripts/run-with-display /usr/bin/python3 tests/data/widget-text/regenerate.py

Needs xterm, xmessage, x11-apps, python3-tk, python3-pyqt6, xfonts-base, ImageMagick, xdotool and
xwininfo (none of them is needed by the tests, which read only the PNGs and cases.tsv).

cases.tsv: one crop per row, tab-separated: file, half ("tune" or "held"), kind, the font's pixel
size, then its lines in reading order. A line holding " ¦ " is several widgets side by side (a row of
buttons, cells of a table row): read as one line or as one line per widget, both are right.
"""
import json
import os
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
PY = "/usr/bin/python3"
cases = []  # (file, kind, px, lines)


def run(*args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw).stdout


def wait_for(cond, what, timeout=15):
    end = time.time() + timeout
    while time.time() < end:
        value = cond()
        if value:
            return value
        time.sleep(0.1)
    raise RuntimeError("timed out waiting for " + what)


def window_by_name(name):
    """The top-level window titled `name` once the window manager has framed it."""
    def find():
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"],
                           capture_output=True, text=True)
        for window in r.stdout.split():
            p = subprocess.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], capture_output=True, text=True)
            if "=" in p.stdout:
                return window
        return None
    return wait_for(find, "window " + name)


def geometry(window, frame=False):
    """The window's box on the screen; with `frame`, with the title bar and borders the window
    manager draws around it (_NET_FRAME_EXTENTS: left, right, top, bottom)."""
    info = {}
    for line in run("xwininfo", "-id", window).splitlines():
        line = line.strip()
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            if line.startswith(key + ":"):
                info[key] = int(line.split(":")[1])
    x, y, w, h = (info["Absolute upper-left X"], info["Absolute upper-left Y"], info["Width"], info["Height"])
    if frame:
        extents = run("xprop", "-id", window, "_NET_FRAME_EXTENTS").split("=")[-1]
        left, right, top, bottom = [int(v) for v in extents.split(",")]
        x, y, w, h = x - left, y - top, w + left + right, h + top + bottom
    return (x, y, w, h)


def screenshot(path):
    time.sleep(0.6)  # let the last expose and the caret settle
    subprocess.run("xwd -root -silent | convert xwd:- " + path, shell=True, check=True)


def crop(shot, rect, name, kind, px, lines):
    x, y, w, h = rect
    out = os.path.join(HERE, name + ".png")
    run("convert", shot, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-strip",
        "-define", "png:exclude-chunks=date,time", out)
    cases.append((name + ".png", kind, px, lines))


THEMES = {  # background, text
    "light": ("#ffffff", "#1f1f1f"),
    "dark": ("#1e1e1e", "#d4d4d4"),
    "grey": ("#c8c8c8", "#000000"),
}
CORE_FONTS = [("6x13", 13), ("7x14", 14), ("8x13", 13), ("9x15", 15), ("10x20", 20)]
MESSAGES = [
    ["Build failed: 3 errors in main.cpp line 42"],
    ["Saved 12 files to /home/ada/notes", "Close the window to go on"],
    ["Connection refused on port 8080"],
    ["Version 2.14.1 is ready to install", "Restart now?"],
    ["Disk usage: 73% of 512 GB"],
]


def xterm_cases(tmp):
    i = 0
    for font, px in CORE_FONTS + [("DejaVu Sans Mono:pixelsize=13", 13), ("DejaVu Sans Mono:pixelsize=16", 16)]:
        for theme, (bg, fg) in THEMES.items():
            i += 1
            title = "term%d" % i
            out = ["make: *** [all] Error 2", "Saved 12 files to /home/ada/notes"][i % 2]
            prompt = ["ada@build:~/src$", "hugo@desk:/tmp$", "root@box:~#"][i % 3]
            script = "clear; printf '%%s\\n' '%s'; PS1='%s ' exec sh -i" % (out, prompt)
            fontargs = ["-fa", font.split(":")[0], "-fs", str(int(font.split("=")[1]) * 3 // 4)] \
                if ":" in font else ["-fn", font]
            proc = subprocess.Popen(["xterm", "-title", title, "-bg", bg, "-fg", fg, "-cr", fg,
                                     "-geometry", "44x3+60+60", "+sb", "-b", "2"] + fontargs +
                                    ["-e", "sh", "-c", script])
            try:
                window = window_by_name(title)
                subprocess.run(["xdotool", "windowactivate", "--sync", window], capture_output=True)
                shot = os.path.join(tmp, "shot.png")
                screenshot(shot)
                if i % 3 == 0:  # with the title bar above
                    crop(shot, geometry(window, frame=True), "xterm-%02d-%s" % (i, theme), "xterm + title bar",
                         px, [title, out, prompt])
                else:
                    crop(shot, geometry(window), "xterm-%02d-%s" % (i, theme), "xterm block cursor",
                         px, [out, prompt])
            finally:
                proc.kill()
                proc.wait()


def xmessage_cases(tmp):
    i = 0
    for font, px in CORE_FONTS:
        for theme, (bg, fg) in THEMES.items():
            message = MESSAGES[i % len(MESSAGES)]
            i += 1
            title = "msg%d" % i
            buttons = ["okay", "okay,cancel", "Retry,Quit"][i % 3]
            proc = subprocess.Popen(["xmessage", "-title", title, "-fn", font, "-bg", bg, "-fg", fg,
                                     "-geometry", "+80+80", "-buttons", buttons, "\n".join(message)])
            try:
                window = window_by_name(title)
                shot = os.path.join(tmp, "shot.png")
                screenshot(shot)
                crop(shot, geometry(window), "xmessage-%02d-%s" % (i, theme), "xmessage (Athena)", px,
                     message + [" ¦ ".join(buttons.split(","))])
            finally:
                proc.kill()
                proc.wait()


def app_cases(tmp, kind_prefix, script, variants):
    """Runs `script` (Tk or Qt) once per variant; it shows a window and writes its widgets' boxes
    and texts to a JSON file, then waits to be killed."""
    for n, variant in enumerate(variants):
        info = os.path.join(tmp, "info.json")
        if os.path.exists(info):
            os.remove(info)
        proc = subprocess.Popen([PY, os.path.join(HERE, script), info, json.dumps(variant)])
        try:
            wait_for(lambda: os.path.exists(info), script)
            time.sleep(0.2)
            with open(info) as f:
                data = json.load(f)
            shot = os.path.join(tmp, "shot.png")
            screenshot(shot)
            frame = geometry(window_by_name(data["title"]), frame=True)
            for c in data["crops"]:
                rect = frame if c.get("frame") else c["rect"]
                lines = ([data["title"]] if c.get("frame") else []) + c["lines"]
                crop(shot, rect, "%s-%02d-%s" % (c["name"], n, variant["theme"]),
                     kind_prefix + c["kind"], variant["px"], lines)
        finally:
            proc.kill()
            proc.wait()


def half_of(name):
    """Held out or for tuning, by a checksum of the crop's name: each kind, font and theme lands
    in both halves (every other crop of a kind put all of one theme on one side)."""
    return "held" if zlib.crc32(name.encode()) % 2 else "tune"


def main():
    tmp = tempfile.mkdtemp()
    for name in os.listdir(HERE):
        if name.endswith(".png"):
            os.remove(os.path.join(HERE, name))
    xterm_cases(tmp)
    xmessage_cases(tmp)
    tk_variants = [{"theme": t, "px": px, "family": fam}
                   for fam in ("DejaVu Sans", "Nimbus Sans", "fixed")
                   for px in (11, 13, 16) for t in THEMES]
    tk_variants = [v for v in tk_variants if v["family"] != "fixed" or v["px"] == 13]
    app_cases(tmp, "Tk ", "tk_window.py", tk_variants)
    qt_variants = [{"theme": t, "px": px, "family": fam}
                   for fam in ("DejaVu Sans", "Nimbus Sans", "DejaVu Sans Mono")
                   for px in (11, 13, 15) for t in ("light", "dark")]
    app_cases(tmp, "Qt ", "qt_window.py", qt_variants)
    with open(os.path.join(HERE, "cases.tsv"), "w") as f:
        for name, kind, px, lines in sorted(cases, key=lambda c: (c[1], c[0])):
            f.write("\t".join([name, half_of(name), kind, str(px)] + lines) + "\n")
    print("%d crops" % len(cases))


if __name__ == "__main__":
    sys.exit(main())
