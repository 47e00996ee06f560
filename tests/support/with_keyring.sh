#!/bin/sh
# Runs a command inside its own D-Bus session with an unlocked GNOME keyring
# (Secret Service only) under a throwaway HOME, so tests of the secure store
# never touch the user's keyring. The daemon needs a non-empty password on
# standard input: with an empty one it asks a graphical prompter and every
# store fails.
set -eu
home=$(mktemp -d "${TMPDIR:-/tmp}/corvane-keyring-XXXXXX")
trap 'rm -rf "$home"' EXIT INT TERM
mkdir -m 700 "$home/run"
status=0
env HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
  dbus-run-session -- sh -c '
    printf "corvane-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    exec "$@"' keyring "$@" || status=$?
exit $status
