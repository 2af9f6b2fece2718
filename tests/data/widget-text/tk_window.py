#!/usr/bin/python3
"""A Tk window of a few widgets for the widget text corpus (run by regenerate.py): writes the boxes
of its crops and their texts to argv[1] as JSON once shown, then stays until killed."""
import json
import sys
import tkinter as tk

THEMES = {"light": ("#ffffff", "#1f1f1f", "#f0f0f0"), "dark": ("#1e1e1e", "#d4d4d4", "#2d2d2d"),
          "grey": ("#c8c8c8", "#000000", "#d9d9d9")}
TEXTS = ["Build failed: 3 errors in main.cpp line 42", "Search results for invoice 4217",
         "Connection refused on port 8080", "Open recent project settings",
         "Last sync at 14:32 yesterday", "Select all messages from Marta"]
out, variant = sys.argv[1], json.loads(sys.argv[2])
n = abs(hash(json.dumps(variant, sort_keys=True))) % 1000
field, window_bg, panel = THEMES[variant["theme"]][0], THEMES[variant["theme"]][2], None
fg = THEMES[variant["theme"]][1]
if variant["family"] == "fixed":
    font = "-misc-fixed-medium-r-normal--%d-*-*-*-*-*-iso8859-1" % variant["px"]
else:
    font = (variant["family"], -variant["px"])
index = (variant["px"] + len(variant["family"]) + len(variant["theme"])) % len(TEXTS)
text = TEXTS[index]
title = ["Rename", "Find invoice", "Connect", "Projects", "Sync", "Mail"][index]

root = tk.Tk()
root.title(title)
root.geometry("+60+60")
root.configure(bg=window_bg)
opts = dict(bg=window_bg, fg=fg, font=font, activebackground=window_bg, activeforeground=fg,
            highlightbackground=window_bg)
tk.Label(root, text="Name:", **{k: v for k, v in opts.items() if not k.startswith("active")}) \
    .grid(row=0, column=0, padx=(8, 4), pady=(8, 2), sticky="w")
entry = tk.Entry(root, font=font, bg=field, fg=fg, insertbackground=fg, insertofftime=0, width=44,
                 highlightbackground=window_bg, highlightcolor=fg, relief="sunken", bd=1)
entry.grid(row=0, column=1, padx=(0, 8), pady=(8, 2), sticky="w")
entry.insert(0, text)
entry.icursor(0)
button = tk.Button(root, text=["Apply", "Search", "Connect", "Open", "Sync now", "Select"][index], **opts)
button.grid(row=1, column=1, pady=(2, 6), sticky="w")
check_var = tk.IntVar(value=1)
check = tk.Checkbutton(root, text="Show hidden files", variable=check_var, selectcolor=field, **opts)
check.grid(row=2, column=1, sticky="w")
radio_var = tk.StringVar(value="name")
r1 = tk.Radiobutton(root, text="Sort by name", value="name", variable=radio_var, selectcolor=field, **opts)
r2 = tk.Radiobutton(root, text="Sort by date", value="date", variable=radio_var, selectcolor=field, **opts)
r1.grid(row=3, column=1, sticky="w")
r2.grid(row=4, column=1, sticky="w", pady=(0, 8))


def box(*widgets, grow=2):
    x0 = min(w.winfo_rootx() for w in widgets) - grow
    y0 = min(w.winfo_rooty() for w in widgets) - grow
    x1 = max(w.winfo_rootx() + w.winfo_width() for w in widgets) + grow
    y1 = max(w.winfo_rooty() + w.winfo_height() for w in widgets) + grow
    return [x0, y0, x1 - x0, y1 - y0]


def report():
    entry.focus_force()
    root.update()
    crops = [
        {"name": "tk-entry", "kind": "entry caret", "rect": box(entry), "lines": [text]},
        {"name": "tk-field-button", "kind": "field + button", "rect": box(entry, button),
         "lines": [text, button.cget("text")]},
        {"name": "tk-check", "kind": "check box", "rect": box(check), "lines": ["Show hidden files"]},
        {"name": "tk-radio", "kind": "radio buttons", "rect": box(r1, r2),
         "lines": ["Sort by name", "Sort by date"]},
        {"name": "tk-window", "kind": "window + title bar", "frame": True,
         "lines": ["Name: ¦ " + text, button.cget("text"), "Show hidden files", "Sort by name",
                   "Sort by date"]},
    ]
    with open(out + ".tmp", "w") as f:
        json.dump({"title": title, "crops": crops}, f)
    import os
    os.rename(out + ".tmp", out)


root.after(700, report)
root.mainloop()
