#!/usr/bin/python3
"""GTK 3 windows for the window text corpus (run by regenerate.py): a form window with a header bar,
a code editor with a line-number gutter, or a VTE terminal running a short shell session. Writes the
boxes of its crops (root coordinates) and their texts to argv[1] as JSON once drawn, then stays until
killed. argv[2] is the variant (JSON): mode ("form", "editor", "terminal"), theme ("light", "dark"),
px, family, n (the variant's number, which picks its texts)."""
import json
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import GLib, Gdk, Gtk, Pango  # noqa: E402

out, variant = sys.argv[1], json.loads(sys.argv[2])
mode, theme, px, family, n = variant["mode"], variant["theme"], variant["px"], variant["family"], variant["n"]

settings = Gtk.Settings.get_default()
settings.set_property("gtk-cursor-blink", False)
settings.set_property("gtk-entry-select-on-focus", False)
settings.set_property("gtk-application-prefer-dark-theme", theme == "dark")
css = Gtk.CssProvider()
css.load_from_data(("* { font-family: \"%s\"; font-size: %dpx; }" % (family, px)).encode())
Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), css, Gtk.STYLE_PROVIDER_PRIORITY_USER)

crops = []


def rect(widget, grow=2):
    """The widget's box on the screen, `grow` pixels larger on each side."""
    alloc = widget.get_allocation()
    top = widget.get_toplevel()
    x, y = widget.translate_coordinates(top, 0, 0)
    ox, oy = top.get_window().get_origin()[1:]
    return [ox + x - grow, oy + y - grow, alloc.width + 2 * grow, alloc.height + 2 * grow]


def union(*rects):
    x0 = min(r[0] for r in rects)
    y0 = min(r[1] for r in rects)
    x1 = max(r[0] + r[2] for r in rects)
    y1 = max(r[1] + r[3] for r in rects)
    return [x0, y0, x1 - x0, y1 - y0]


def pick(options, k=0):
    return options[(n + k) % len(options)]


# ---------------------------------------------------------------------------------------- form
TITLES = [("Network Settings", "HomeNet_5G"), ("Export Photos", "42 items selected"),
          ("Backup Schedule", "Last run: 2025-11-03 02:00"), ("Account Details", "maria.lopez@example.org"),
          ("Printer Queue", "3 jobs waiting"), ("Project Options", "glimmer_core")]
ENTRIES = ["Maria Lopez", "HomeNet_5G", "backup_2025-11-03.tar", "Jonas Okafor", "printer-2nd-floor",
           "api_token_v2"]
LABELS = ["Full name:", "Network name (SSID):", "Archive file:", "Display name:", "Queue name:",
          "Key file:"]
ROWS = [[("Name", "Size", "Modified"), ("report_final.pdf", "1.4 MB", "Yesterday"), ("notes.txt", "2 KB", "09:41"),
         ("HomeNet_5G.conf", "812 bytes", "Mon"), ("build.log", "36 KB", "Oct 12")],
        [("Device", "Status", "Signal"), ("HomeNet_5G", "Connected", "92%"), ("Office-Guest", "Saved", "61%"),
         ("cafe_free_wifi", "Open", "40%"), ("Printer-4F", "Hidden", "18%")],
        [("Task", "Owner", "Due"), ("Review pull request", "Ana", "Today"), ("Update the \"readme\"", "Ben", "Fri"),
         ("Fix login_timeout", "Chen", "Nov 14"), ("Release 3.2.0", "Dana", "Dec 1")]]
BUTTONS = [["Cancel", "Apply", "Save"], ["Back", "Skip", "Continue"], ["Delete", "Rename", "Open"],
           ["Close", "Retry"]]
BULLETS = [["Back up the database first", "Stop the sync_agent service", "Keep at least 2 GB free"],
           ["Use a strong password", "Turn on two-factor sign-in", "Check the \"Trusted devices\" list"],
           ["Drafts are saved every 5 minutes", "Attachments up to 25 MB", "Press Ctrl+Enter to send"]]
STATUS = ["Ready - 3 items selected", "Saved to ~/Documents/report_final.pdf", "Connected to HomeNet_5G",
          "12 files, 48.2 MB free", "Last sync: 14:32"]
DIALOGS = [("Replace the existing file?", "A file named \"notes.txt\" already exists in this folder."),
           ("Forget this network?", "HomeNet_5G will no longer join automatically."),
           ("Quit without saving?", "Your changes to report_final.pdf will be lost.")]


def form():
    title, subtitle = pick(TITLES)
    win = Gtk.Window()
    header = Gtk.HeaderBar(title=title, subtitle=subtitle, show_close_button=True)
    win.set_titlebar(header)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=10, margin=14)
    win.add(box)

    label = Gtk.Label(label=pick(LABELS), xalign=0)
    entry = Gtk.Entry(text=pick(ENTRIES), width_chars=len(pick(ENTRIES)) + 6)
    row = Gtk.Box(spacing=8)
    row.pack_start(label, False, False, 0)
    row.pack_start(entry, False, False, 0)
    box.pack_start(row, False, False, 0)

    rows = pick(ROWS)
    store = Gtk.ListStore(str, str, str)
    for r in rows[1:]:
        store.append(list(r))
    tree = Gtk.TreeView(model=store)
    for i, heading in enumerate(rows[0]):
        tree.append_column(Gtk.TreeViewColumn(heading, Gtk.CellRendererText(), text=i))
    tree.get_selection().select_path(Gtk.TreePath(n % (len(rows) - 1)))
    tree.set_can_focus(False)
    box.pack_start(tree, False, False, 0)

    bullets = pick(BULLETS)
    bullet_box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=2)
    for b in bullets:
        bullet_box.pack_start(Gtk.Label(label="\u2022 " + b, xalign=0), False, False, 0)
    box.pack_start(bullet_box, False, False, 0)

    buttons = pick(BUTTONS)
    bbox = Gtk.ButtonBox(layout_style=Gtk.ButtonBoxStyle.END, spacing=6)
    for i, b in enumerate(buttons):
        button = Gtk.Button(label=b)
        if i == len(buttons) - 1:
            button.get_style_context().add_class("suggested-action")
        bbox.add(button)
    box.pack_start(bbox, False, False, 0)

    status = Gtk.Statusbar()
    status.push(0, pick(STATUS))
    box.pack_end(status, False, False, 0)

    win.show_all()
    entry.grab_focus()
    entry.set_position(-1)

    def done():
        header_lines = [title, subtitle]
        tree_lines = [" \u00a6 ".join(r) for r in rows]
        return [
            {"name": "gtk-headerbar", "kind": "GTK header bar", "rect": rect(header, 0), "lines": header_lines},
            {"name": "gtk-entry", "kind": "GTK focused entry", "rect": rect(row, 4),
             "lines": [pick(LABELS) + " \u00a6 " + pick(ENTRIES)]},
            {"name": "gtk-tree", "kind": "GTK tree view", "rect": rect(tree), "lines": tree_lines},
            {"name": "gtk-bullets", "kind": "GTK bullet list", "rect": rect(bullet_box, 4),
             "lines": ["\u2022 " + b for b in bullets]},
            {"name": "gtk-buttons", "kind": "GTK button row", "rect": rect(bbox, 4),
             "lines": [" \u00a6 ".join(buttons)]},
            {"name": "gtk-status", "kind": "GTK status bar", "rect": rect(status, 0), "lines": [pick(STATUS)]},
        ]

    return win, title, done


def dialog():
    primary, secondary = pick(DIALOGS)
    buttons = pick([["Cancel", "Replace"], ["Keep", "Forget"], ["Cancel", "Quit"]])
    win = Gtk.MessageDialog(message_type=Gtk.MessageType.QUESTION, text=primary, secondary_text=secondary,
                            title="dialog%d" % n)
    for i, b in enumerate(buttons):
        win.add_button(b, i)
    win.show_all()

    def done():
        return [{"name": "gtk-dialog", "kind": "GTK message dialog", "rect": rect(win.get_child(), 0),
                 "lines": [primary, secondary, " \u00a6 ".join(buttons)]}]

    return win, "dialog%d" % n, done


# -------------------------------------------------------------------------------------- editor
CODE = [
    ["import os", "import sys", "", "def load(path):", "    if not os.path.exists(path):",
     "        raise FileNotFoundError(path)", "    with open(path) as f:", "        return f.read()"],
    ["import json", "from pathlib import Path", "", "CONFIG = Path(\"~/.config/app.json\")",
     "def save(data, path=CONFIG):", "    tmp = path.with_suffix(\".tmp\")", "    tmp.write_text(json.dumps(data))",
     "    os.replace(tmp, path)"],
    ["class Queue:", "    def __init__(self, size=0):", "        self._items = []", "        self.max_size = size",
     "", "    def push(self, item):", "        if len(self._items) >= self.max_size:",
     "            raise OverflowError(\"queue full\")"],
    ["for name in sorted(os.listdir(root)):", "    if name.startswith(\"_\"):", "        continue",
     "    full = os.path.join(root, name)", "    print(f\"{name}: {os.path.getsize(full)}\")",
     "", "if __name__ == \"__main__\":", "    main(sys.argv[1:])"],
]


def editor():
    gi.require_version("GtkSource", "4")
    from gi.repository import GtkSource
    code = pick(CODE)
    title = "editor%d" % n
    win = Gtk.Window(title=title)
    buf = GtkSource.Buffer(language=GtkSource.LanguageManager.get_default().get_language("python3"))
    scheme = pick(["oblivion", "cobalt", "solarized-dark"]) if theme == "dark" else pick(["classic", "kate", "tango"])
    buf.set_style_scheme(GtkSource.StyleSchemeManager.get_default().get_scheme(scheme))
    buf.set_text("\n".join(code))
    buf.place_cursor(buf.get_start_iter())
    view = GtkSource.View(buffer=buf, show_line_numbers=True, monospace=True, editable=False,
                          cursor_visible=False, highlight_current_line=False)
    view.set_size_request(-1, -1)
    win.add(view)
    win.set_default_size(20 * px + max(len(line) for line in code) * px * 2 // 3, -1)
    win.show_all()

    def done():
        lines = ["%d \u00a6 %s" % (i + 1, line.strip()) if line.strip() else "%d" % (i + 1)
                 for i, line in enumerate(code)]
        return [{"name": "editor", "kind": "editor with line numbers", "rect": rect(view, 0), "lines": lines}]

    return win, title, done


# ------------------------------------------------------------------------------------ terminal
def terminal():
    gi.require_version("Vte", "2.91")
    from gi.repository import Vte
    title = "vte%d" % n
    win = Gtk.Window(title=title)
    term = Vte.Terminal()
    term.set_font(Pango.FontDescription("%s %dpx" % (family, px)))
    if theme == "dark":
        fg, bg = Gdk.RGBA(), Gdk.RGBA()
        fg.parse("#d3d7cf")
        bg.parse("#2e3436")
    else:
        fg, bg = Gdk.RGBA(), Gdk.RGBA()
        fg.parse("#2e3436")
        bg.parse("#ffffff")
    term.set_colors(fg, bg, None)
    term.set_cursor_blink_mode(Vte.CursorBlinkMode.OFF)
    rows = variant["rows"]
    term.set_size(variant["cols"], rows)
    win.add(term)
    term.spawn_async(Vte.PtyFlags.DEFAULT, variant["cwd"], ["/bin/bash", "--norc", "--noprofile", "-c",
                                                            variant["script"]],
                     ["PS1=" + variant["ps1"], "TERM=xterm-256color", "HOME=" + variant["cwd"], "LC_ALL=C.UTF-8"],
                     GLib.SpawnFlags.DEFAULT, None, None, -1, None, None)
    win.show_all()
    term.grab_focus()

    def done():
        if not os.path.exists(variant["ready"]):
            return None
        return [{"name": "vte", "kind": "VTE terminal", "rect": rect(term, 0), "lines": variant["lines"]}]

    return win, title, done


win, title, done = {"form": form, "dialog": dialog, "editor": editor, "terminal": terminal}[mode]()
win.move(60, 60)
win.present()


def report():
    if not win.get_mapped():
        return True
    found = done()
    if found is None:
        return True
    with open(out + ".tmp", "w") as f:
        json.dump({"title": title, "crops": found}, f)
    os.rename(out + ".tmp", out)
    return False


GLib.timeout_add(700, report)
Gtk.main()
