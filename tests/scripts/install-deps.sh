#!/usr/bin/env bash
# scripts/install-deps on stand-in package tools: nothing runs when every package is present; a
# missing one is installed with a bounded wait for the package manager's lock, the process holding
# it is named, and a failed apt-get fails the script with a message.
set -uo pipefail
scripts="$1"
work=$(mktemp -d /tmp/glimmerpad-install-deps-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/bin"
# dpkg-query -W -f=...: every package asked for is installed but those named in MISSING.
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
shift 2
status=0
for p; do
  case " ${MISSING:-} " in *" $p "*) echo "dpkg-query: no packages found matching $p" >&2; status=1; continue ;; esac
  printf '%s\tinstall ok installed\n' "$p"
done
exit $status
STUB
# apt-get: logs its arguments, one call a line; fails when APT_FAILS is set.
cat >"$work/bin/apt-get" <<STUB
#!/bin/sh
echo "\$*" >>"$work/apt.log"
[ -z "\${APT_FAILS:-}" ]
STUB
# lslocks: the dpkg front-end lock held by an unattended upgrade when LOCKED is set.
cat >"$work/bin/lslocks" <<'STUB'
#!/bin/sh
[ -n "${LOCKED:-}" ] && echo "/var/lib/dpkg/lock-frontend 4242 unattended-upgr"
echo "/run/other.lock 17 somed"
STUB
printf '#!/bin/sh\necho 0\n' >"$work/bin/id"
chmod +x "$work/bin/"*

run() {  # runs install-deps test with the stand-ins; its output in $work/out, the apt calls in $work/apt.log
  rm -f "$work/apt.log"; touch "$work/apt.log"
  env PATH="$work/bin:$PATH" "$@" "$scripts/install-deps" test >"$work/out" 2>&1
}

run MISSING= || fail "nothing missing: exited non-zero: $(cat "$work/out")"
[ -s "$work/apt.log" ] && fail "nothing missing, yet apt-get ran: $(cat "$work/apt.log")"
[ -s "$work/out" ] && fail "nothing missing, yet it printed: $(cat "$work/out")"

run MISSING="xdotool" || fail "one missing: exited non-zero: $(cat "$work/out")"
[ "$(wc -l <"$work/apt.log")" = 2 ] || fail "one missing: expected update then install: $(cat "$work/apt.log")"
grep -q -- '-o DPkg::Lock::Timeout=600 update' "$work/apt.log" || fail "update does not wait for the lock: $(cat "$work/apt.log")"
grep -q -- '-o DPkg::Lock::Timeout=600 install .*xdotool$' "$work/apt.log" || fail "install does not wait for the lock: $(cat "$work/apt.log")"
grep -q 'busy' "$work/out" && fail "no lock held, yet it said the package manager is busy: $(cat "$work/out")"

run MISSING="xdotool" LOCKED=1 APT_LOCK_WAIT=30 || fail "lock held: exited non-zero: $(cat "$work/out")"
grep -q 'unattended-upgr (pid 4242) holds its lock); waiting up to 30 s' "$work/out" \
  || fail "lock held: the holder and the wait are not named: $(cat "$work/out")"
grep -q 'somed' "$work/out" && fail "a lock that is not the package manager's was named: $(cat "$work/out")"
grep -q -- '-o DPkg::Lock::Timeout=30 install' "$work/apt.log" || fail "APT_LOCK_WAIT not passed on: $(cat "$work/apt.log")"

run MISSING="xdotool" APT_FAILS=1 && fail "apt-get failed, yet install-deps succeeded: $(cat "$work/out")"
grep -q "apt-get update failed" "$work/out" || fail "a failed apt-get is not reported: $(cat "$work/out")"
[ "$(wc -l <"$work/apt.log")" = 1 ] || fail "it went on after a failed update: $(cat "$work/apt.log")"
echo "install-deps: ok"
