#!/usr/bin/python3
"""Regenerates the window text corpus: crops of real windows of kinds the text recognition was not
tuned on (GTK 3 forms, dialogs and a code editor with a line-number gutter in Adwaita light and dark,
a VTE terminal and urxvt with a coloured prompt and `ls --color`), with the known text of each line.
Run it inside a private display with a window manager:

    scripts/run-with-display /usr/bin/python3 tests/data/window-text/regenerate.py

Needs python3-gi, gir1.2-gtk-3.0, gir1.2-gtksource-4, gir1.2-vte-2.91, rxvt-unicode, adwaita-icon-theme,
the fonts fonts-dejavu-core, fonts-cantarell, fonts-liberation, fonts-freefont-ttf, fonts-go,
fonts-noto-mono, fonts-hack, fonts-inconsolata, fonts-jetbrains-mono, and ImageMagick, xdotool, xprop,
xwininfo and xwd (none of them is needed by the tests, which read only the PNGs and cases.tsv).

cases.tsv has the layout of tests/data/widget-text/cases.tsv (file, half, kind, the font's pixel
size, then its lines in reading order; " ¦ " between widgets side by side), with one more field
after the size: "pitch=fixed" for text in a fixed-pitch font (terminals, code), "pitch=proportional"
otherwise. Lines hold single spaces: a terminal's runs of spaces read as one. The half of each crop
comes from a checksum of its name, fixed before anything was read.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "widget-text"))
import regenerate as common  # noqa: E402  (window lookup, screenshots and crops)

PY = "/usr/bin/python3"
cases = []  # (file, kind, px, pitch, lines)

PROPORTIONAL = ["Cantarell", "DejaVu Sans", "Liberation Sans", "FreeSans", "Go"]
FIXED = ["DejaVu Sans Mono", "Liberation Mono", "Noto Mono", "Hack", "Inconsolata", "JetBrains Mono", "Go Mono"]


def crop(shot, rect, name, kind, px, pitch, lines):
    x, y, w, h = rect
    out = os.path.join(HERE, name + ".png")
    common.run("convert", shot, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-strip",
               "-define", "png:exclude-chunks=date,time", out)
    cases.append((name + ".png", kind, px, pitch, lines))


def gtk_cases(tmp, variants, pitch):
    """Runs gtk_window.py once per variant and crops what it reports."""
    for variant in variants:
        info = os.path.join(tmp, "info.json")
        if os.path.exists(info):
            os.remove(info)
        env = dict(os.environ, GTK_THEME="Adwaita:dark" if variant["theme"] == "dark" else "Adwaita",
                   GDK_BACKEND="x11", NO_AT_BRIDGE="1")
        proc = subprocess.Popen([PY, os.path.join(HERE, "gtk_window.py"), info, json.dumps(variant)], env=env)
        try:
            common.wait_for(lambda: os.path.exists(info), "gtk_window.py", timeout=30)
            with open(info) as f:
                data = json.load(f)
            common.window_by_name(data["title"])
            shot = os.path.join(tmp, "shot.png")
            common.screenshot(shot)
            for c in data["crops"]:
                crop(shot, c["rect"], "%s-%02d-%s-%d" % (c["name"], variant["n"], variant["theme"], variant["px"]),
                     c["kind"], variant["px"], pitch, c["lines"])
        finally:
            proc.kill()
            proc.wait()


# ------------------------------------------------------------------------------ shell sessions
USERS = [("ada", "build", "~/src"), ("root", "box", "~"), ("hugo", "desk", "/tmp/demo"),
         ("mei", "lab-2", "~/work/site"), ("ops", "web01", "/srv/app")]
FILES = [("run.sh", 18, 0o755), ("notes.txt", 1240, 0o644), ("HomeNet_5G.conf", 812, 0o600),
         ("README.md", 3071, 0o644), ("data_v2.csv", 20480, 0o644), ("build_2024", None, 0o755),
         ("src", None, 0o755), ("deploy.py", 2210, 0o755), ("todo.txt", 96, 0o644)]
BUILDS = [("make", "Build finished: 0 errors, 2 warnings"),
          ("ninja -C out", "[42/42] Linking CXX executable app"),
          ("cargo build", "Finished dev [unoptimized] target(s) in 0.80s"),
          ("python3 deploy.py --dry-run", "Would upload 3 files to web01:/srv/app"),
          ("git status -s", "M src/main.c")]


def shell_session(tmp, n):
    """A folder of files with fixed sizes and times, the script that shows a short session in it,
    the prompt, and the lines the session shows (runs of spaces as one)."""
    user, host, where = USERS[n % len(USERS)]
    folder = os.path.join(tmp, "sessions", "session%d" % n)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    chosen = [f for i, f in enumerate(FILES) if (i + n) % 3 != 0][:6]
    for i, (name, size, mode) in enumerate(chosen):
        path = os.path.join(folder, name)
        if size is None:
            os.makedirs(path)
        else:
            with open(path, "wb") as f:
                f.write(b"x" * size)
        os.chmod(path, mode)
        stamp = time.mktime((2024, 3 + i, 12 - i, 10 + i, 15 + 3 * i, 0, 0, 0, -1))
        os.utime(path, (stamp, stamp))
    # "ls -la" shows the folder and its parent: their times fixed as well.
    for path in (folder, os.path.dirname(folder)):
        stamp = time.mktime((2024, 9, 1, 8, 0, 0, 0, 0, -1))
        os.utime(path, (stamp, stamp))
    listing = ["ls -l --color", "ls -C --color", "ls -la --color"][n % 3] if n % 4 else "ls -l --color"
    flags = listing.split()[1]
    build_cmd, build_out = BUILDS[n % len(BUILDS)]
    prompt = "%s@%s:%s%s" % (user, host, where, "#" if user == "root" else "$")
    coloured = "\\033[1;32m%s@%s\\033[0m:\\033[1;34m%s\\033[0m%s " % (user, host, where, prompt[-1])
    ps1 = "\\[\\e[1;32m\\]%s@%s\\[\\e[0m\\]:\\[\\e[1;34m\\]%s\\[\\e[0m\\]%s " % (user, host, where, prompt[-1])
    rc = os.path.join(tmp, "bashrc%d" % n)  # bash takes no prompt from its environment as root
    with open(rc, "w") as f:
        f.write("PS1='%s'\n" % ps1)
    ready = os.path.join(tmp, "ready%d" % n)
    if os.path.exists(ready):
        os.remove(ready)
    script = ("cd %s; clear; printf '%s%%s\\n' '%s'; ls %s --color=always --time-style=long-iso --width=64 --tabsize=0; "
              "printf '%s%%s\\n' '%s'; printf '%%s\\n' '%s'; touch %s; exec bash --noprofile --rcfile %s -i"
              % (folder, coloured, listing, flags, coloured, build_cmd, build_out.replace("'", "'\\''"), ready, rc))
    shown = [prompt + " " + listing, flags, prompt + " " + build_cmd, build_out, prompt]
    lines = session_lines(folder, shown)
    return {"cwd": folder, "script": script, "ps1": ps1, "lines": lines, "shown": shown, "ready": ready,
            "rows": len(lines) + 1, "cols": 64}


def session_lines(folder, shown):
    """The lines a session in `folder` shows: its command line, what `ls` lists there now, and the
    rest of `shown`. "ls -la" counts the sessions beside it in the link count of "..", so the lines
    are taken again once every session's folder exists."""
    command, flags, rest = shown[0], shown[1], shown[2:]
    env = dict(os.environ, LC_ALL="C.UTF-8", COLUMNS="64")
    listed = subprocess.run(["ls", flags, "--time-style=long-iso", "--width=64", "--tabsize=0"], cwd=folder, env=env,
                            capture_output=True, text=True, check=True).stdout
    return [command] + [re.sub(" +", " ", line.strip()) for line in listed.splitlines() if line.strip()] + rest


def urxvt_cases(tmp, variants):
    for v in variants:
        session = shell_session(tmp, v["n"])
        title = "urxvt%d" % v["n"]
        bg, fg = ("#ffffff", "#202020") if v["theme"] == "light" else ("#1c1c1c", "#d0d0d0")
        env = dict(os.environ, PS1=session["ps1"], LC_ALL="C.UTF-8", HOME=session["cwd"], TERM="rxvt-unicode")
        proc = subprocess.Popen(["urxvt", "-title", title, "-fn", "xft:%s:pixelsize=%d" % (v["family"], v["px"]),
                                 "-bg", bg, "-fg", fg, "-cr", fg, "+sb", "-b", "2", "-geometry",
                                 "%dx%d+60+60" % (session["cols"], session["rows"]),
                                 "-e", "/bin/bash", "--norc", "--noprofile", "-c", session["script"]], env=env)
        try:
            window = common.window_by_name(title)
            common.wait_for(lambda: os.path.exists(session["ready"]), "urxvt session")
            subprocess.run(["xdotool", "windowactivate", "--sync", window], capture_output=True)
            shot = os.path.join(tmp, "shot.png")
            common.screenshot(shot)
            crop(shot, common.geometry(window), "urxvt-%02d-%s-%d" % (v["n"], v["theme"], v["px"]), "urxvt",
                 v["px"], "fixed", session["lines"])
        finally:
            proc.kill()
            proc.wait()


def half_of(name):
    """Held out or for tuning, by a checksum of the crop's name (as in the widget corpus)."""
    return "held" if zlib.crc32(name.encode()) % 2 else "tune"


def main():
    tmp = tempfile.mkdtemp()
    for name in os.listdir(HERE):
        if name.endswith(".png"):
            os.remove(os.path.join(HERE, name))
    n = 0
    forms = []
    for fam in PROPORTIONAL[:4]:
        for px in (13, 10):
            for theme in ("light", "dark"):
                forms.append({"mode": "form", "theme": theme, "px": px, "family": fam, "n": n})
                n += 1
    for px in (12, 15):
        for theme in ("light", "dark"):
            forms.append({"mode": "form", "theme": theme, "px": px, "family": PROPORTIONAL[4], "n": n})
            n += 1
    for i, (fam, px) in enumerate([("Cantarell", 13), ("DejaVu Sans", 10), ("Liberation Sans", 13), ("Go", 11),
                                   ("FreeSans", 14), ("Cantarell", 10)]):
        forms.append({"mode": "dialog", "theme": ("light", "dark")[i % 2], "px": px, "family": fam, "n": n})
        n += 1
    gtk_cases(tmp, forms, "proportional")
    editors = [{"mode": "editor", "theme": ("light", "dark")[i % 2], "px": px, "family": fam, "n": n + i}
               for i, (fam, px) in enumerate([("DejaVu Sans Mono", 13), ("Liberation Mono", 10), ("Noto Mono", 12),
                                              ("Hack", 14), ("Inconsolata", 16), ("JetBrains Mono", 11),
                                              ("Go Mono", 13), ("DejaVu Sans Mono", 18)])]
    n += len(editors)
    gtk_cases(tmp, editors, "fixed")
    terminals = []
    for i, (fam, px) in enumerate([("DejaVu Sans Mono", 13), ("Liberation Mono", 12), ("Noto Mono", 10),
                                   ("Hack", 15), ("Inconsolata", 14), ("JetBrains Mono", 11), ("Go Mono", 16),
                                   ("DejaVu Sans Mono", 10)]):
        v = {"mode": "terminal", "theme": ("light", "dark")[i % 2], "px": px, "family": fam, "n": n + i}
        v.update(shell_session(tmp, n + i))
        terminals.append(v)
    n += len(terminals)
    for v in terminals:
        v["lines"] = session_lines(v["cwd"], v["shown"])
    gtk_cases(tmp, terminals, "fixed")
    urxvts = [{"theme": ("dark", "light")[i % 2], "px": px, "family": fam, "n": n + i}
              for i, (fam, px) in enumerate([("DejaVu Sans Mono", 13), ("Liberation Mono", 14), ("Hack", 11),
                                             ("Noto Mono", 16), ("Inconsolata", 12), ("JetBrains Mono", 10),
                                             ("Go Mono", 18), ("DejaVu Sans Mono", 15)])]
    urxvt_cases(tmp, urxvts)
    with open(os.path.join(HERE, "cases.tsv"), "w") as f:
        for name, kind, px, pitch, lines in sorted(cases, key=lambda c: (c[1], c[0])):
            f.write("\t".join([name, half_of(name), kind, str(px), "pitch=" + pitch] + lines) + "\n")
    print("%d crops" % len(cases))


if __name__ == "__main__":
    sys.exit(main())
