#!/usr/bin/env bash
# Crops of xterm windows in fonts that the window corpus does not hold, for bench/ocr's figures by
# kind of window: each font family is one kind, all of it tuned on or all of it held out
# (cases.tsv). The truth is the text the terminal was given, so it needs no reading by eye. Four
# texts (a shell session each), so that the kinds do not all share one; the third, with other
# prompts and the signs whose misreading changes a command's meaning, is only in the later kinds,
# and the fourth (other prompts, paths, numbers and quoting) only in the kinds added last.
# Needs Xvfb, xterm and ffmpeg (x11grab), and the fonts: xfonts-base (fixed), fonts-dejavu-core,
# fonts-urw-base35 (Nimbus Mono PS), xfonts-terminus, fonts-jetbrains-mono, fonts-firacode,
# fonts-liberation2, fonts-noto-mono, fonts-go, fonts-inconsolata, fonts-mononoki,
# fonts-anonymous-pro, xfonts-100dpi (lucidatypewriter), fonts-league-mono, fonts-hermit,
# fonts-fantasque-sans, fonts-monoid, fonts-mplus (M PLUS Code Latin), fonts-oxygen, fonts-lmodern. The
# bench reads the committed PNGs: these packages are needed to make them again, not to read them.
# Usage: tests/data/terminal-kinds/regenerate.sh [NAME...]
#   With names (as "mononoki-12-light"), only those crops are taken again and the others are kept
#   as committed; cases.tsv is written whole either way.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
first="$(mktemp)"
second="$(mktemp)"
third="$(mktemp)"
fourth="$(mktemp)"
trap 'rm -f "$first" "$second" "$third" "$fourth"; [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null' EXIT
only=("$@")
cat >"$first" <<'TXT'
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
cat >"$second" <<'TXT'
bob@ci-7:/var/log$ tail -n 1 syslog
Dec 16 23:58:01 ci-7 CRON[4172]: (root) CMD (run-parts)
bob@ci-7:/var/log$ cd ~/proj && make -j8 test
cc -O2 -Wall -c parser.c -o build/parser.o
[ 87%] Linking C executable bin/kvstore
bob@ci-7:~/proj$ ls -l config/
-rw-r--r-- 1 bob staff 2048 Nov 30 17:45 app.yaml
drwxr-xr-x 4 bob staff 4096 Dec 12 08:03 keys
bob@ci-7:~/proj$ python3 -c 'print(7*6, "ok")'
42 ok
bob@ci-7:~/proj$ export PATH=$HOME/bin:$PATH
bob@ci-7:~/proj$ wc -l < data/users.csv
1536
TXT
cat >"$third" <<'TXT'
eve@lab-3:~/www% echo $SHELL; id -u
/usr/bin/zsh
1000
eve@lab-3:~/www% git log --oneline -1
b10c0a7 (HEAD -> main) Use O(1) map; drop l/I table
eve@lab-3:~/www% sed -n '12,13p' app.js
if (ready) { init(cfg, 0); }
const I1 = 'Il10' + `${n}%`;
root@lab-3:/opt# mount | grep -q ' /mnt '; echo $?
0
root@lab-3:/opt# printf '%s\n' "#$((7+3))@home" ok
#10@home ok
root@lab-3:/opt# exit 0
TXT
cat >"$fourth" <<'TXT'
kim@db-04:/etc/nginx$ sudo nginx -t && echo "ok: $?"
nginx: the configuration file syntax is ok
ok: 0
kim@db-04:/etc/nginx$ awk -F: '{print $1 ":" $3}' /etc/passwd
kim:1001
kim@db-04:/etc/nginx$ du -sh ~/backups/*.gz; date +%H:%M
3.1G /home/kim/backups/db_2026-11-02.gz
09:41
(venv) kim@db-04:~/api$ pip install "fastapi==0.110.1"
Requirement already satisfied: fastapi in ./lib (0.110.1)
kim@db-04:~/api$ grep -v '^#' .env | cut -c1-40
DB_URL=postgres://app:O0l1I@10.0.0.12:5432/main
kim@db-04:~/api$ ls ~ | wc -l; echo `whoami`
TXT
display=$(( 90 + RANDOM % 400 ))
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
: >"$here/cases.tsv"
shot() {  # name, half, kind, pixel size, text file, xterm options...
  local name="$1" half="$2" kind="$3" size="$4" text="$5"
  shift 5
  if [ "${#only[@]}" -eq 0 ] || printf '%s\n' "${only[@]}" | grep -qxF "$name"; then
    take "$name" "$text" "$@"
  fi
  printf '%s\t%s\t%s\t%s\tpitch=fixed' "$name.png" "$half" "$kind" "$size" >>"$here/cases.tsv"
  while IFS= read -r line; do printf '\t%s' "$(printf '%s' "$line" | sed 's/^ *//')" >>"$here/cases.tsv"; done <"$text"
  printf '\n' >>"$here/cases.tsv"
}
take() {  # name, text file, xterm options...
  local name="$1" text="$2"
  shift 2
  DISPLAY=":$display" xterm -geometry 64x14+0+0 +sb -bw 0 "$@" -e sh -c "cat '$text'; sleep 8" &
  local term=$!
  sleep 4
  # The window's size, as the X server has it ("0x200002 "xterm": ("xterm" "XTerm")  394x186+0+0").
  local size_px
  size_px=$(DISPLAY=":$display" xwininfo -root -children | grep -m1 '"xterm"' | grep -o '[0-9]*x[0-9]*+0+0' | head -1 | sed 's/+0+0//')
  ffmpeg -loglevel error -y -f x11grab -video_size "$size_px" -i ":$display+0,0" -frames:v 1 "$here/$name.png"
  kill "$term" 2>/dev/null || true
  wait "$term" 2>/dev/null || true
}

# Which kinds are tuned on and which held out was decided before any of them was read, and a
# held-out kind is never tuned on afterwards. Sizes are pixels: Xft's -fs is in points at 96 dpi.
#
# Tuned on: the X core "fixed" bitmap family (the widget corpus's xterm crops hold two of its sizes).
shot fixed-6x13-light tune "xterm, X core fixed (bitmap)" 13 "$first" -fn 6x13
shot fixed-6x10-dark tune "xterm, X core fixed (bitmap)" 10 "$first" -fn 6x10 -rv
shot fixed-9x15-dark tune "xterm, X core fixed (bitmap)" 15 "$first" -fn 9x15 -rv
# Tuned on: DejaVu Sans Mono, antialiased (the window corpus's terminals hold the family), where
# the rules that decide a bitmap cell's sign by its shape must leave antialiased glyphs alone.
shot dejavu-mono-13-light tune "xterm, DejaVu Sans Mono (Xft)" 13 "$first" -fa "DejaVu Sans Mono" -fs 10
shot dejavu-mono-11-dark tune "xterm, DejaVu Sans Mono (Xft)" 11 "$first" -fa "DejaVu Sans Mono" -fs 8 -rv
# Tuned on: Terminus, a second X core bitmap family.
shot terminus-12-light tune "xterm, Terminus (bitmap)" 12 "$second" -fn "-*-terminus-medium-r-normal--12-*-*-*-*-*-iso8859-1"
shot terminus-14-dark tune "xterm, Terminus (bitmap)" 14 "$first" -fn "-*-terminus-medium-r-normal--14-*-*-*-*-*-iso8859-1" -rv
shot terminus-16-light tune "xterm, Terminus (bitmap)" 16 "$second" -fn "-*-terminus-medium-r-normal--16-*-*-*-*-*-iso8859-1"
# Tuned on: JetBrains Mono and Fira Code, antialiased.
shot jetbrains-mono-10-light tune "xterm, JetBrains Mono (Xft)" 10 "$second" -fa "JetBrains Mono" -fs 7.5
shot jetbrains-mono-12-dark tune "xterm, JetBrains Mono (Xft)" 12 "$first" -fa "JetBrains Mono" -fs 9 -rv
shot jetbrains-mono-15-light tune "xterm, JetBrains Mono (Xft)" 15 "$second" -fa "JetBrains Mono" -fs 11.25
shot fira-code-11-light tune "xterm, Fira Code (Xft)" 11 "$first" -fa "Fira Code" -fs 8.25
shot fira-code-13-dark tune "xterm, Fira Code (Xft)" 13 "$second" -fa "Fira Code" -fs 9.75 -rv
shot fira-code-16-dark tune "xterm, Fira Code (Xft)" 16 "$second" -fa "Fira Code" -fs 12 -rv
# Held out whole, never tuned on: families the corpora do not hold at all. Nimbus Mono PS is a
# Courier: no other Courier (FreeMono, Courier Prime) is tuned on either. Left out: Hack (made from
# DejaVu Sans Mono, which is tuned on) and Cousine (the same design as Liberation Mono).
shot nimbus-mono-13-light held "xterm, Nimbus Mono PS (Xft)" 13 "$first" -fa "Nimbus Mono PS" -fs 10
shot nimbus-mono-13-dark held "xterm, Nimbus Mono PS (Xft)" 13 "$first" -fa "Nimbus Mono PS" -fs 10 -rv
shot nimbus-mono-16-light held "xterm, Nimbus Mono PS (Xft)" 16 "$first" -fa "Nimbus Mono PS" -fs 12
shot nimbus-mono-11-dark held "xterm, Nimbus Mono PS (Xft)" 11 "$first" -fa "Nimbus Mono PS" -fs 8 -rv
shot nimbus-mono-12-light held "xterm, Nimbus Mono PS (Xft)" 12 "$second" -fa "Nimbus Mono PS" -fs 9
shot liberation-mono-10-light held "xterm, Liberation Mono (Xft)" 10 "$first" -fa "Liberation Mono" -fs 7.5
shot liberation-mono-12-dark held "xterm, Liberation Mono (Xft)" 12 "$second" -fa "Liberation Mono" -fs 9 -rv
shot liberation-mono-14-light held "xterm, Liberation Mono (Xft)" 14 "$first" -fa "Liberation Mono" -fs 10.5
shot liberation-mono-16-dark held "xterm, Liberation Mono (Xft)" 16 "$second" -fa "Liberation Mono" -fs 12 -rv
shot noto-sans-mono-10-dark held "xterm, Noto Sans Mono (Xft)" 10 "$second" -fa "Noto Sans Mono" -fs 7.5 -rv
shot noto-sans-mono-11-light held "xterm, Noto Sans Mono (Xft)" 11 "$first" -fa "Noto Sans Mono" -fs 8.25
shot noto-sans-mono-13-light held "xterm, Noto Sans Mono (Xft)" 13 "$second" -fa "Noto Sans Mono" -fs 9.75
shot noto-sans-mono-15-dark held "xterm, Noto Sans Mono (Xft)" 15 "$first" -fa "Noto Sans Mono" -fs 11.25 -rv
shot go-mono-10-light held "xterm, Go Mono (Xft)" 10 "$second" -fa "Go Mono" -fs 7.5
shot go-mono-12-light held "xterm, Go Mono (Xft)" 12 "$first" -fa "Go Mono" -fs 9
shot go-mono-14-dark held "xterm, Go Mono (Xft)" 14 "$second" -fa "Go Mono" -fs 10.5 -rv
shot go-mono-16-dark held "xterm, Go Mono (Xft)" 16 "$first" -fa "Go Mono" -fs 12 -rv
shot inconsolata-10-dark held "xterm, Inconsolata (Xft)" 10 "$first" -fa "Inconsolata" -fs 7.5 -rv
shot inconsolata-12-light held "xterm, Inconsolata (Xft)" 12 "$second" -fa "Inconsolata" -fs 9
shot inconsolata-14-light held "xterm, Inconsolata (Xft)" 14 "$first" -fa "Inconsolata" -fs 10.5
shot inconsolata-16-dark held "xterm, Inconsolata (Xft)" 16 "$second" -fa "Inconsolata" -fs 12 -rv
# Tuned on, added later with the third text: families of other designs, so that what is tuned
# is not tuned on five families alone, and thin weights (the strokes of a light face at 10-13 px
# are a pixel or less wide, unlike any family above).
shot mononoki-10-dark tune "xterm, mononoki (Xft)" 10 "$third" -fa "mononoki" -fs 7.5 -rv
shot mononoki-12-light tune "xterm, mononoki (Xft)" 12 "$third" -fa "mononoki" -fs 9
shot mononoki-14-dark tune "xterm, mononoki (Xft)" 14 "$third" -fa "mononoki" -fs 10.5 -rv
shot mononoki-16-light tune "xterm, mononoki (Xft)" 16 "$third" -fa "mononoki" -fs 12
shot anonymous-pro-11-light tune "xterm, Anonymous Pro (Xft)" 11 "$third" -fa "Anonymous Pro" -fs 8.25
shot anonymous-pro-13-dark tune "xterm, Anonymous Pro (Xft)" 13 "$third" -fa "Anonymous Pro" -fs 9.75 -rv
shot anonymous-pro-15-light tune "xterm, Anonymous Pro (Xft)" 15 "$third" -fa "Anonymous Pro" -fs 11.25
shot lucidatypewriter-11-light tune "xterm, X core lucidatypewriter (bitmap)" 11 "$third" -fn "-b&h-lucidatypewriter-medium-r-normal-sans-11-*-100-100-m-*-iso8859-1"
shot lucidatypewriter-14-dark tune "xterm, X core lucidatypewriter (bitmap)" 14 "$third" -fn "-b&h-lucidatypewriter-medium-r-normal-sans-14-*-100-100-m-*-iso8859-1" -rv
shot hermit-light-12-dark tune "xterm, Hermit Light (Xft)" 12 "$third" -fa "Hermit:light" -fs 9 -rv
shot hermit-light-15-light tune "xterm, Hermit Light (Xft)" 15 "$third" -fa "Hermit:light" -fs 11.25
shot jetbrains-mono-thin-11-light tune "xterm, JetBrains Mono Thin/Light (Xft)" 11 "$third" -fa "JetBrains Mono:thin" -fs 8.25
shot jetbrains-mono-thin-14-dark tune "xterm, JetBrains Mono Thin/Light (Xft)" 14 "$third" -fa "JetBrains Mono:thin" -fs 10.5 -rv
shot jetbrains-mono-light-10-light tune "xterm, JetBrains Mono Thin/Light (Xft)" 10 "$third" -fa "JetBrains Mono:light" -fs 7.5
shot jetbrains-mono-light-13-dark tune "xterm, JetBrains Mono Thin/Light (Xft)" 13 "$third" -fa "JetBrains Mono:light" -fs 9.75 -rv
shot jetbrains-mono-extralight-16-light tune "xterm, JetBrains Mono Thin/Light (Xft)" 16 "$third" -fa "JetBrains Mono:extralight" -fs 12
shot fira-code-light-10-dark tune "xterm, Fira Code Light (Xft)" 10 "$third" -fa "Fira Code:light" -fs 7.5 -rv
shot fira-code-light-12-light tune "xterm, Fira Code Light (Xft)" 12 "$third" -fa "Fira Code:light" -fs 9
shot fira-code-light-15-dark tune "xterm, Fira Code Light (Xft)" 15 "$third" -fa "Fira Code:light" -fs 11.25 -rv
shot league-mono-thin-11-dark tune "xterm, League Mono Thin/Light (Xft)" 11 "$third" -fa "League Mono:thin" -fs 8.25 -rv
shot league-mono-light-13-light tune "xterm, League Mono Thin/Light (Xft)" 13 "$third" -fa "League Mono:light" -fs 9.75
shot league-mono-light-16-dark tune "xterm, League Mono Thin/Light (Xft)" 16 "$third" -fa "League Mono:light" -fs 12 -rv
# Tuned on, added last with the fourth text: more families of designs unlike the held-out ones
# (a hand-drawn one, a narrow one, one of wide round letters, one drawn for KDE).
shot fantasque-sans-mono-11-dark tune "xterm, Fantasque Sans Mono (Xft)" 11 "$fourth" -fa "Fantasque Sans Mono" -fs 8.25 -rv
shot fantasque-sans-mono-13-light tune "xterm, Fantasque Sans Mono (Xft)" 13 "$fourth" -fa "Fantasque Sans Mono" -fs 9.75
shot fantasque-sans-mono-16-dark tune "xterm, Fantasque Sans Mono (Xft)" 16 "$fourth" -fa "Fantasque Sans Mono" -fs 12 -rv
shot mplus-code-10-light tune "xterm, M PLUS Code Latin 60 (Xft)" 10 "$fourth" -fa "M PLUS Code Latin 60" -fs 7.5
shot mplus-code-12-dark tune "xterm, M PLUS Code Latin 60 (Xft)" 12 "$fourth" -fa "M PLUS Code Latin 60" -fs 9 -rv
shot mplus-code-15-light tune "xterm, M PLUS Code Latin 60 (Xft)" 15 "$fourth" -fa "M PLUS Code Latin 60" -fs 11.25
shot monoid-11-light tune "xterm, Monoid (Xft)" 11 "$fourth" -fa "Monoid" -fs 8.25
shot monoid-14-dark tune "xterm, Monoid (Xft)" 14 "$fourth" -fa "Monoid" -fs 10.5 -rv
shot oxygen-mono-10-dark tune "xterm, Oxygen Mono (Xft)" 10 "$fourth" -fa "Oxygen Mono" -fs 7.5 -rv
shot oxygen-mono-12-light tune "xterm, Oxygen Mono (Xft)" 12 "$fourth" -fa "Oxygen Mono" -fs 9
shot oxygen-mono-15-dark tune "xterm, Oxygen Mono (Xft)" 15 "$fourth" -fa "Oxygen Mono" -fs 11.25 -rv
# Tuned on: Latin Modern Mono, a thin typewriter face with slab serifs (TeX's, not a Courier), over
# the first, second and fourth texts.
shot latin-modern-mono-12-light tune "xterm, Latin Modern Mono (Xft)" 12 "$first" -fa "Latin Modern Mono" -fs 9
shot latin-modern-mono-14-dark tune "xterm, Latin Modern Mono (Xft)" 14 "$second" -fa "Latin Modern Mono" -fs 10.5 -rv
shot latin-modern-mono-16-light tune "xterm, Latin Modern Mono (Xft)" 16 "$fourth" -fa "Latin Modern Mono" -fs 12
