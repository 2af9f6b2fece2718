#!/usr/bin/env bash
# Crops of xterm windows in fonts that the window corpus does not hold, for bench/ocr's figures by
# kind of window: each font family is one kind, all of it tuned on or all of it held out
# (cases.tsv). The truth is the text the terminal was given, so it needs no reading by eye.
# Needs Xvfb, xterm and ffmpeg (x11grab). Usage: tests/data/terminal-kinds/regenerate.sh
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
text="$(mktemp)"
trap 'rm -f "$text"; [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null' EXIT
cat >"$text" <<'TXT'
ada@build:~/src$ git status -s
 M src/main.c
?? notes;todo.txt
ada@build:~/src$ df -h /srv
Filesystem Size Used Avail Use% Mounted on
/dev/sdb1 458G 312G 146G 69% /srv
ada@build:~/src$ ssh deploy@203.0.113.9
Last login: Tue Dec 15 09:12:44 2026
deploy@web-2:~$ systemctl status postgresql@15-main
Active: active (running) since 12:07
ada@build:~/src$ grep -n '}' util.c | head -2
41:}
88: return C0DE_OK;
TXT
display=$(( 90 + RANDOM % 400 ))
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
: >"$here/cases.tsv"
shot() {  # name, half, kind, pixel size, xterm options...
  local name="$1" half="$2" kind="$3" size="$4"
  shift 4
  DISPLAY=":$display" xterm -geometry 64x14+0+0 +sb -bw 0 "$@" -e sh -c "cat '$text'; sleep 8" &
  local term=$!
  sleep 4
  # The window's size, as the X server has it ("0x200002 "xterm": ("xterm" "XTerm")  394x186+0+0").
  local size_px
  size_px=$(DISPLAY=":$display" xwininfo -root -children | grep -m1 '"xterm"' | grep -o '[0-9]*x[0-9]*+0+0' | head -1 | sed 's/+0+0//')
  ffmpeg -loglevel error -y -f x11grab -video_size "$size_px" -i ":$display+0,0" -frames:v 1 "$here/$name.png"
  kill "$term" 2>/dev/null || true
  wait "$term" 2>/dev/null || true
  printf '%s\t%s\t%s\t%s\tpitch=fixed' "$name.png" "$half" "$kind" "$size" >>"$here/cases.tsv"
  while IFS= read -r line; do printf '\t%s' "$(echo "$line" | sed 's/^ *//')" >>"$here/cases.tsv"; done <"$text"
  printf '\n' >>"$here/cases.tsv"
}

# Tuned on: the X core "fixed" bitmap family (the widget corpus's xterm crops hold two of its sizes).
shot fixed-6x13-light tune "xterm, X core fixed (bitmap)" 13 -fn 6x13
shot fixed-6x10-dark tune "xterm, X core fixed (bitmap)" 10 -fn 6x10 -rv
shot fixed-9x15-dark tune "xterm, X core fixed (bitmap)" 15 -fn 9x15 -rv
# Tuned on: DejaVu Sans Mono, antialiased (the window corpus's terminals hold the family), where
# the rules that decide a bitmap cell's sign by its shape must leave antialiased glyphs alone.
shot dejavu-mono-13-light tune "xterm, DejaVu Sans Mono (Xft)" 13 -fa "DejaVu Sans Mono" -fs 10
shot dejavu-mono-11-dark tune "xterm, DejaVu Sans Mono (Xft)" 11 -fa "DejaVu Sans Mono" -fs 8 -rv
# Held out whole, never tuned on: a family the corpora do not hold at all.
shot nimbus-mono-13-light held "xterm, Nimbus Mono PS (Xft)" 13 -fa "Nimbus Mono PS" -fs 10
shot nimbus-mono-13-dark held "xterm, Nimbus Mono PS (Xft)" 13 -fa "Nimbus Mono PS" -fs 10 -rv
shot nimbus-mono-16-light held "xterm, Nimbus Mono PS (Xft)" 16 -fa "Nimbus Mono PS" -fs 12
shot nimbus-mono-11-dark held "xterm, Nimbus Mono PS (Xft)" 11 -fa "Nimbus Mono PS" -fs 8 -rv
