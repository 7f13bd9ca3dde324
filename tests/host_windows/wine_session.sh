#!/usr/bin/env bash
# wine_session.sh <command...>: runs the command inside one fresh wine session and removes it
# afterwards: a new WINEPREFIX in a temporary folder, a private X server (Xvfb, large enough for
# a 1920x1080 window at (15, 15); wine's null display driver caps windows at 1024x768) and no
# wine debug output. The command's exit code is the script's.
set -euo pipefail

for tool in wine wineboot wineserver Xvfb; do
  if ! command -v "$tool" >/dev/null; then
    echo "wine_session: $tool is missing (scripts/install-deps installs it)" >&2
    exit 1
  fi
done

root=$(mktemp -d "${TMPDIR:-/tmp}/lumaret-wine.XXXXXX")
export WINEPREFIX="$root/prefix"
export WINEARCH=win64
export WINEDEBUG=-all
export LC_ALL=C.UTF-8

xvfb_pid=""
keepalive_pid=""
cleanup() {
  exec 4>&- 2>/dev/null || true
  wineserver -k >/dev/null 2>&1 || true
  # Until the server and every process of the prefix are gone, before the prefix is removed.
  timeout 30 wineserver -w >/dev/null 2>&1 || true
  if [ -n "$keepalive_pid" ]; then
    wait "$keepalive_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" >/dev/null 2>&1 || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$root"
}
trap cleanup EXIT

# Xvfb writes the display number it picked to the descriptor given.
Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp 3>"$root/display" >"$root/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$root/display" ] && break
  sleep 0.1
done
if [ ! -s "$root/display" ]; then
  echo "wine_session: Xvfb did not start:" >&2
  cat "$root/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$root/display")"

# One server for the whole session: without it every program start would pay for a new one. It
# outlives everything below, so it holds none of this script's output (nor, through it, CTest's).
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >"$root/wineserver.log" 2>&1
# A new prefix; no offers to install .NET or the HTML engine, which would wait for a click.
WINEDLLOVERRIDES="mscoree=;mshtml=" wineboot -i >"$root/wineboot.log" 2>&1 || {
  echo "wine_session: wineboot failed:" >&2
  cat "$root/wineboot.log" >&2
  exit 1
}
# Without a window manager, wine would wait up to two seconds for one at every window it unmaps;
# its own placement of the windows is what the tests want anyway.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || {
  echo "wine_session: could not configure the X11 driver" >&2
  exit 1
}

# wine stops its services and the desktop process whenever the last program ends, and every
# program after that pays seconds to start them again. A command prompt waiting on a pipe that
# this script holds open keeps them running until the session ends.
mkfifo "$root/keepalive"
wine cmd.exe <"$root/keepalive" >/dev/null 2>&1 &
keepalive_pid=$!
exec 4>"$root/keepalive"
# The services run once a program has finished in the prefix, started with no output of ours.
wine cmd.exe /c exit </dev/null >"$root/services.log" 2>&1 || {
  echo "wine_session: wine does not start programs:" >&2
  cat "$root/services.log" >&2
  exit 1
}

export LUMARET_WINE_SESSION="$root"
status=0
"$@" || status=$?
exit $status
