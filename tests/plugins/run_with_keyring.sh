#!/bin/sh
# Runs one test program inside a private D-Bus session with an unlocked gnome-keyring (the
# Secret Service), under a temporary HOME. Exits 77 (CTest: skipped) with a clear message only
# when no keyring can be started on this machine.
set -u
program="$1"
shift
for tool in dbus-run-session gnome-keyring-daemon; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (scripts/install-deps installs dbus and gnome-keyring)"
    exit 77
  fi
done
home=$(mktemp -d "${TMPDIR:-/tmp}/lumaret-keyring-XXXXXX") || exit 1
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.local/share" "$home/.config" "$home/.cache" "$home/run"
chmod 700 "$home/run"
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
  XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run"
dbus-run-session -- sh -c '
  if ! echo -n pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; then
    echo "SKIPPED: gnome-keyring-daemon could not be started"
    exit 77
  fi
  export LUMARET_KEYRING_READY=1
  "$@"
' sh "$program" "$@"
